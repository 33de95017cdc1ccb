/*
 * A background thread redraws one status line while other threads set what it says. The setters
 * and the drawer share the stage, the fraction and the finished flag under one mutex, and a
 * condition variable lets finish() cut the drawer's waits short. finish() joins the thread, so the
 * line is erased before the caller prints anything else.
 */
#include "TerminalProgress.h"

#include <chrono>
#include <cstdio>
#include <iostream>

#if JUCE_WINDOWS
#include <io.h>
#else
#include <unistd.h>
#endif

namespace halvestra::host
{
    namespace
    {
        // Short work shows no line at all; longer work is redrawn a few times a second.
        constexpr auto shownAfterAMoment = std::chrono::milliseconds (750);
        constexpr auto redrawnEvery = std::chrono::milliseconds (200);

        // A negative fraction means unknown and leaves the percentage out. Seconds are cut, not
        // rounded: "Render", 0.42 and 3.7 give "Render 42 % (3 s)".
        juce::String lineFor (const juce::String& stageNow, double fractionNow, double seconds)
        {
            auto line = stageNow;

            if (fractionNow >= 0.0)
                line << " " << juce::roundToInt (fractionNow * 100.0) << " %";

            return line << " (" << (int) seconds << " s)";
        }

        bool isErrorStreamATerminal()
        {
#if JUCE_WINDOWS
            return _isatty (_fileno (stderr)) != 0;
#else
            return isatty (STDERR_FILENO) != 0;
#endif
        }
    }

    TerminalProgress::TerminalProgress (bool wanted)
        : TerminalProgress (wanted && isErrorStreamATerminal(), std::cerr, shownAfterAMoment)
    {
    }

    TerminalProgress::TerminalProgress (bool shown, std::ostream& streamToDrawOn, std::chrono::milliseconds shownAfter)
        : stream (streamToDrawOn),
          firstShownAfter (shownAfter)
    {
        // When nothing is shown no thread starts; the setters still work and finish() has nothing
        // to join.
        if (shown)
            drawer = std::thread ([this] { run(); });
    }

    TerminalProgress::~TerminalProgress()
    {
        finish();
    }

    void TerminalProgress::setStage (const juce::String& what)
    {
        const std::lock_guard<std::mutex> guard (lock);
        stage = what;
        // Without this reset the new stage would show the old one's percentage.
        fraction = -1.0;
    }

    void TerminalProgress::setFraction (double newFraction)
    {
        const std::lock_guard<std::mutex> guard (lock);
        fraction = juce::jlimit (0.0, 1.0, newFraction);
    }

    void TerminalProgress::finish()
    {
        {
            const std::lock_guard<std::mutex> guard (lock);
            finished = true;
        }

        wake.notify_all();

        // Not joinable if never started or already joined, so the destructor can call finish() a
        // second time.
        if (drawer.joinable())
            drawer.join();
    }

    void TerminalProgress::run()
    {
        const auto start = std::chrono::steady_clock::now();
        std::unique_lock<std::mutex> guard (lock);

        // Work that ends within the first delay returns here with nothing drawn. The predicate
        // also catches a finish() that came before the wait began.
        if (wake.wait_for (guard, firstShownAfter, [this] { return finished; }))
            return;

        while (! finished)
        {
            const auto seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
            // Back to the line's start, the line, and the rest of the old one erased.
            stream << "\r" << lineFor (stage, fraction, seconds) << "\x1b[K" << std::flush;
            drawn = true;
            // The wait gives up the mutex, which is when the setters get their turn.
            wake.wait_for (guard, redrawnEvery, [this] { return finished; });
        }

        if (drawn)
            stream << "\r\x1b[K" << std::flush;
    }
}
