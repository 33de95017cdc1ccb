#pragma once

#include "plugin/PluginProcessor.h"

namespace halvestra::fuzz
{
    /** One processor for a whole fuzzing run, put back before each input into the state a fresh
        one starts in: a fuzzing process that built a processor with its 1154 parameters for every
        input would spend most of its time there rather than in the plug-in. */
    class ReusableProcessor
    {
    public:
        ReusableProcessor();

        /** The processor with nothing in flight, no play head, its defaults loaded through the
            state path and sync, repeat and the groove at their defaults. Whoever plays it next prepares it
            (which also starts its clock afresh) and seeds its draws. */
        HalvestraAudioProcessor& clean();

    private:
        void playOutWhatIsInFlight();

        HalvestraAudioProcessor processor;
        juce::MemoryBlock defaults, current;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ReusableProcessor)
    };
}
