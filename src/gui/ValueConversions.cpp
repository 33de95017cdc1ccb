/*
 * Converts velocities between the stored range and the shown scale, and typed text into the whole
 * number to store.
 */
#include "ValueConversions.h"

#include <cmath>
#include <limits>

namespace halvestra::editor
{
    int shownVelocity (int storedVelocity, int scale)
    {
        return juce::roundToInt (((float) storedVelocity / 127.0f) * (float) scale);
    }

    int shownVelocityAtRowConstruction (int storedVelocity, int scale)
    {
        return juce::roundToInt (((float) scale / 127.0f) * (float) storedVelocity);
    }

    int replaceCenterVelocity (int shown)
    {
        if (shown == 79)
            return 80;

        if (shown == 102)
            return 100;

        return shown;
    }

    int committedValue (const juce::String& typedText, bool isVelocity, int scale)
    {
        // Text that does not start with a number reads as 0.
        auto typed = typedText.getFloatValue();

        // Undoes the shown scale: 50 typed at scale 100 gives 63.5, which rounds to 64.
        if (isVelocity)
            typed = typed / (float) scale * 127.0f;

        // Converting a huge number to int would overflow.
        if (! std::isfinite (typed) || std::abs (typed) > 1.0e6f)
            return std::numeric_limits<int>::min();

        return juce::roundToInt (typed);
    }
}
