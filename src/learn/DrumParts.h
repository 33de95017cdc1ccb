#pragma once

#include "AudioSignal.h"

#include <optional>
#include <vector>

namespace halvestra::learn
{
    /** Where in the spectrum a drum is told from the others and timed: the low part (a kick), the
        middle (a snare's body) or the high (cymbals). */
    enum class DrumPart
    {
        low,
        middle,
        high
    };

    /** The part's name, for messages: "low". */
    const char* nameOf (DrumPart part);

    /** A recording's share in the part, without delay, so that an attack stays where it was. */
    std::vector<float> partOf (const std::vector<float>& samples, double sampleRate, DrumPart part);

    /** The part each stem stands out in against the others, where its own drum sounds and the
        others' bleed least; nothing for a stem on its own. */
    std::vector<std::optional<DrumPart>> partsOfStems (const std::vector<AudioSignal>& stems);
}
