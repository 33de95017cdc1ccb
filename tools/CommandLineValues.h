#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace halvestra::host
{
    /** A whole number as a user types it: digits with an optional sign ("+12" as well as "12" and
        "-3"); nothing for anything else, or for more digits than a 64-bit number holds safely. */
    std::optional<juce::int64> parseWholeNumber (const juce::String& text);
}
