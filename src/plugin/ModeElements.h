#pragma once

#include "GrooveElement.h"
#include "RepeatElement.h"
#include "SyncElement.h"
#include "model/ModeSettings.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace halvestra
{
    /** The state's elements after the parameters' that keep the modes: the sync element, the
        repeat element, then the groove element, each only when its settings are not the defaults. */
    namespace modeElements
    {
        /** The elements as they stand in the state's text (empty for the defaults). */
        std::string text (const ModeSettings& modes);

        /** The elements as children of the state's tree, in order (none for the defaults). */
        std::vector<juce::ValueTree> valueTrees (const ModeSettings& modes);

        /** Reads the exact text of the elements at the start of `text`; how much they took, or
            nothing where no element of a mode stands there. */
        std::optional<std::pair<ModeSettings, size_t>> parse (std::string_view text);

        /** The modes a state's root holds (each at its defaults without its element), taking their
            elements out of it so that the rest is the parameters' state alone; nothing when one of
            them is malformed, and the state is to be refused. */
        std::optional<ModeSettings> takeFrom (juce::XmlElement& root);
    }
}
