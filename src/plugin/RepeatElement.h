#pragma once

#include "model/RepeatSettings.h"

#include <juce_data_structures/juce_data_structures.h>

#include <optional>
#include <string>
#include <string_view>

namespace halvestra
{
    /** The state's element that keeps the repeat settings, after the parameters' elements and the
        sync element: <REPEAT on="1" seed="12345"/>. It is written only while repeat is on, and a
        state without one loads with repeat off. */
    namespace repeatElement
    {
        constexpr char name[] = "REPEAT";

        /** The element as it stands in the state's text, or an empty string while repeat is off. */
        std::string text (const RepeatSettings& settings);

        /** The element as a child of the state's tree, or an invalid tree while repeat is off. */
        juce::ValueTree valueTree (const RepeatSettings& settings);

        /** Reads the exact text of the element at the start of `text`; how much it took, or nothing. */
        std::optional<std::pair<RepeatSettings, size_t>> parse (std::string_view text);

        /** The settings a state's root holds (off without an element), taking every repeat element
            out of it. */
        RepeatSettings takeFrom (juce::XmlElement& root);
    }
}
