#pragma once

#include "model/SyncSettings.h"

#include <juce_data_structures/juce_data_structures.h>

#include <optional>
#include <string>
#include <string_view>

namespace halvestra
{
    /** The state's element that keeps the sync settings, after the parameters' elements:
        <SYNC on="1" headroomMs="100"/>. It is written only when the settings are not the defaults,
        and a state without one loads with sync off. */
    namespace syncElement
    {
        constexpr char name[] = "SYNC";

        /** The element as it stands in the state's text, or an empty string for the defaults. */
        std::string text (const SyncSettings& settings);

        /** The element as a child of the state's tree, or an invalid tree for the defaults. */
        juce::ValueTree valueTree (const SyncSettings& settings);

        /** Reads the exact text of the element at the start of `text`; how much it took, or nothing. */
        std::optional<std::pair<SyncSettings, size_t>> parse (std::string_view text);

        /** The settings a state's root holds (the defaults without an element), taking every sync
            element out of it so that the rest is the parameters' state alone. */
        SyncSettings takeFrom (juce::XmlElement& root);
    }
}
