#pragma once

#include <juce_core/juce_core.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <ostream>
#include <thread>

namespace halvestra::host
{
    /** A line on the terminal that shows long work going on: what is being done, how far it has
        got where that is known, and for how long. It appears only when the error stream is a
        terminal and the work has taken more than a moment, and it is cleared when the work ends,
        so that what is printed afterwards, and anything piped or logged, is as without it. */
    class TerminalProgress
    {
    public:
        /** Shows nothing unless `wanted` and the error stream is a terminal. */
        explicit TerminalProgress (bool wanted);

        /** Draws on `stream` when `shown`, from `firstShownAfter` on. */
        TerminalProgress (bool shown, std::ostream& stream, std::chrono::milliseconds firstShownAfter);

        ~TerminalProgress();

        /** What is being done now; how far is unknown until setFraction. Any thread. */
        void setStage (const juce::String& what);

        /** How far the stage has got, from 0 to 1. Any thread. */
        void setFraction (double fraction);

        /** Clears the line; nothing more is shown. */
        void finish();

    private:
        void run();

        std::ostream& stream;
        const std::chrono::milliseconds firstShownAfter;
        std::mutex lock;
        std::condition_variable wake;
        juce::String stage;
        double fraction = -1.0;
        bool finished = false, drawn = false;
        std::thread drawer;
    };
}
