/*
 * Keeps the last value heard for each parameter and a mark for those with a change waiting. hear
 * sets the mark when a value is new, and clearWaiting takes the marks away but leaves the values
 * to compare against.
 */
#include "ElementUpdates.h"

#include <functional>

namespace halvestra
{
    ElementUpdates::ElementUpdates (const StateParameters& stateParameters)
        : parameters (stateParameters),
          entries (std::make_unique<Entry[]> ((size_t) stateParameters.size()))
    {
        // The framework starts from the default as its range maps it, not snapped to a step.
        for (int i = 0; i < parameters.size(); ++i)
        {
            const auto& parameter = parameters.get (i);
            entries[(size_t) i].value = parameter.getNormalisableRange().convertFrom0to1 (parameter.getDefaultValue());
        }
    }

    void ElementUpdates::hear (int index) noexcept
    {
        const auto value = parameters.snappedValue (index);
        auto& entry = entries[(size_t) index];

        // The first value heard always gets through, even if it equals the starting one. After
        // that a repeat is dropped, also when clearWaiting has run in between.
        if (entry.heard.load (std::memory_order_relaxed) && same (entry.value.load (std::memory_order_relaxed), value))
            return;

        entry.value.store (value, std::memory_order_relaxed);
        entry.heard.store (true, std::memory_order_relaxed);
        entry.waiting.store (true, std::memory_order_relaxed);
    }

    void ElementUpdates::clearWaiting() noexcept
    {
        for (int i = 0; i < parameters.size(); ++i)
            entries[(size_t) i].waiting = false;
    }

    bool ElementUpdates::same (float a, float b) noexcept
    {
#if JUCE_MAJOR_VERSION >= 8
        // Here values within a small tolerance count as the same, whereas the other branch
        // compares exactly.
        return juce::approximatelyEqual (a, b);
#else
        return std::equal_to<float>() (a, b);
#endif
    }
}
