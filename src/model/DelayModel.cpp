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

    namespace
    {
        /** The largest (or the smallest) breakpoint delay at any velocity: breakpoints out of order
            extrapolate a segment, so only trying every velocity is sure. */
        template <typename Choose>
        int extremeDelayMs (const GuiParams& params, Choose choose) noexcept
        {
            auto extreme = breakpointDelayMs (0, params);

            for (int velocity = 1; velocity < 128; ++velocity)
                extreme = choose (extreme, breakpointDelayMs (velocity, params));

            return extreme;
        }
    }

    // The gain is never negative (0 to 300 %), so the largest sum gives the largest offset and
    // the smallest the smallest.
    double largestOffsetMs (const GuiParams& params, double latestGrooveMs) noexcept
    {
        const auto largest = extremeDelayMs (params, [] (int a, int b) { return std::max (a, b); });
        return ((double) (largest + std::max (params.minMs, params.maxMs)) + latestGrooveMs) * (double) params.delayGain
            / 100.0;
    }

    double smallestOffsetMs (const GuiParams& params, double earliestGrooveMs) noexcept
    {
        const auto smallest = extremeDelayMs (params, [] (int a, int b) { return std::min (a, b); });
        return ((double) (smallest + std::min (params.minMs, params.maxMs)) + earliestGrooveMs)
            * (double) params.delayGain / 100.0;
    }

    OffsetAtVelocity offsetAtVelocity (int velocity, const GuiParams& params) noexcept
    {
        const auto delay = breakpointDelayMs (velocity, params);
        const auto withGain = [&params] (int ms) { return (double) ms * (double) params.delayGain / 100.0; };
        return { withGain (delay + std::min (params.minMs, params.maxMs)), withGain (delay),
                 withGain (delay + std::max (params.minMs, params.maxMs)) };
    }
}
