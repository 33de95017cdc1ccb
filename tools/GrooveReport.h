#pragma once

#include "model/GrooveSettings.h"

#include <juce_core/juce_core.h>

namespace halvestra::host
{
    /** The groove in one line: whether it is on, its grid and amount, and how many notes it moves. */
    juce::String summariseGroove (const GrooveSettings& groove);

    /** The summary, then each note's offsets in ms at each position of the beat, a line per note
        with any. */
    juce::String describeGroove (const GrooveSettings& groove);
}
