#pragma once

#include <vector>

namespace halvestra::learn
{
    /** A recording's share in one band, without delay: a second-order filter run forwards and then
        backwards, so that an attack stays where it was. */
    enum class Band
    {
        lowPass,
        bandPass,
        highPass
    };

    std::vector<float> filteredWithoutDelay (const std::vector<float>& samples, double sampleRate, Band band,
                                             double frequency, double q = 0.7071);
}
