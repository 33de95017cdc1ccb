#pragma once

#include "StateParameters.h"

#include <atomic>
#include <memory>

namespace halvestra
{
    /** What the framework's parameter tree keeps of each parameter to decide when a state's element
        takes the parameter's value: the value it last heard (in the parameter's own units), whether
        it has heard from the parameter at all, and whether the element waits for that value. A
        state kept as it came takes values into its elements by the same rules, so that it is
        written as the framework would write it.

        Parameters are heard from on any thread, the audio thread among them: only atomics. */
    class ElementUpdates
    {
    public:
        explicit ElementUpdates (const StateParameters& parameters);

        /** The parameter told its listeners of a value, changed or not. */
        void hear (int index) noexcept;

        float lastHeard (int index) const noexcept { return entries[(size_t) index].value.load(); }

        /** Whether the parameter's element waits for its value; it waits no longer. */
        bool takeWaiting (int index) noexcept { return entries[(size_t) index].waiting.exchange (false); }

        void clearWaiting() noexcept;

        /** Whether the framework counts two values of a parameter as the same. */
        static bool same (float a, float b) noexcept;

    private:
        struct Entry
        {
            std::atomic<float> value { 0.0f };
            std::atomic<bool> heard { false }, waiting { false };
        };

        const StateParameters& parameters;
        std::unique_ptr<Entry[]> entries;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ElementUpdates)
    };
}
