/*
 * Turns typed text into a 64-bit integer or nothing; the limit of 18 digits, leading zeros
 * included, keeps both conversion and negation from overflowing.
 */
#include "CommandLineValues.h"

namespace halvestra::host
{
    std::optional<juce::int64> parseWholeNumber (const juce::String& text)
    {
        const auto negative = text.startsWithChar ('-');
        const auto digits = negative || text.startsWithChar ('+') ? text.substring (1) : text;

        if (digits.isEmpty() || digits.length() > 18 || ! digits.containsOnly ("0123456789"))
            return {};

        const auto magnitude = digits.getLargeIntValue();
        return negative ? -magnitude : magnitude;
    }
}
