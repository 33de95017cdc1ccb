#include "DelayModel.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace halvestra
{
    double beatMsAtTempo (double bpm) noexcept
    {
        if (std::fpclassify (bpm) == FP_ZERO)
            return 0.0;

        return (60.0 / bpm) * 1000.0;
    }

    double largestOffsetMs (const GuiParams& params) noexcept
    {
        // Breakpoints out of order extrapolate a segment, so only trying every velocity is sure.
        auto largestDelay = breakpointDelayMs (0, params);

        for (int velocity = 1; velocity < 128; ++velocity)
            largestDelay = std::max (largestDelay, breakpointDelayMs (velocity, params));

        const auto largestRandom = std::max (params.minMs, params.maxMs);

        // The gain is never negative (0 to 300 %), so the largest sum gives the largest offset.
        return (double) (largestDelay + largestRandom) * (double) params.delayGain / 100.0;
    }
}
