#pragma once

#include "model/GrooveSettings.h"

#include <juce_data_structures/juce_data_structures.h>

#include <optional>
#include <string>
#include <string_view>

namespace halvestra
{
    /** The state's element that keeps the groove, after the sync and repeat elements:
        <GROOVE on="1" grid="1/16" amount="100"><NOTE n="36" ms="0 -4 2 -6"/></GROOVE>, a NOTE for
        each note with an offset, its offsets in ms for each position of the grid. It is written
        only when the groove is not the defaults, and a state without one loads with the groove off.

        An element that says anything the groove cannot hold (a grid it does not know, an amount
        or an offset out of range, more or fewer offsets than the grid's positions, a note twice
        or out of range, an element other than NOTE inside it) is malformed: the state is refused. */
    namespace grooveElement
    {
        constexpr char name[] = "GROOVE";

        /** The element as it stands in the state's text, or an empty string for the defaults. */
        std::string text (const GrooveSettings& settings);

        /** The element as a child of the state's tree, or an invalid tree for the defaults. */
        juce::ValueTree valueTree (const GrooveSettings& settings);

        /** Reads the exact text of the element at the start of `text`; how much it took, or nothing. */
        std::optional<std::pair<GrooveSettings, size_t>> parse (std::string_view text);

        /** What a state's root holds, taking every groove element out of it: the defaults without
            one, nothing when the (first) one is malformed. */
        std::optional<GrooveSettings> takeFrom (juce::XmlElement& root);

        /** A note's offsets as the element spells them, e.g. "0 -4 2 -6". */
        std::string offsetsText (const GrooveSettings& settings, int note);
    }
}
