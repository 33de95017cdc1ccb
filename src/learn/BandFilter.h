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

    /** The highest frequency a band stands at, as a share of the sample rate: below half the rate
        the filters stay stable, and this far below it they keep their shape. A band asked for
        higher (7 kHz in a recording at 11.025 kHz) stands here, at the top of what the recording holds. */
    constexpr double highestBandShareOfRate = 0.35;

    std::vector<float> filteredWithoutDelay (const std::vector<float>& samples, double sampleRate, Band band,
                                             double frequency, double q = 0.7071);
}
