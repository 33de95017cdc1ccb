#include "DelayModel.h"
#include "ParamInfo.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace halvestra
{
    int breakpointDelayMs (int velocity, const GuiParams& p) noexcept
    {
        const auto v = velocity;

        if (v == 0)
            return p.centerD;

        if (v >= p.highV && p.highV > p.centerV)
            return p.highD;

        // Integer division truncates toward zero, as the breakpoint rules require.
        if (v > p.centerV && p.highV > p.centerV)
            return p.centerD + ((p.highD - p.centerD) * (v - p.centerV)) / (p.highV - p.centerV);

        if (v == p.centerV)
            return p.centerD;

        if (v > p.lowV && p.centerV > p.lowV)
            return p.lowD + ((p.centerD - p.lowD) * (v - p.lowV)) / (p.centerV - p.lowV);

        return p.lowD;
    }

    int mapDrawToRange (int a, int b, int draw) noexcept
    {
        const auto lo = std::min (a, b);
        const auto hi = std::max (a, b);
        return lo + draw % (hi - lo + 1);
    }

    double msToSampleRate (double ms, double rate) noexcept
    {
        if (rate <= 0.0)
            return 0.0;

        return ms / 1000.0 * rate;
    }

    double beatMsAtTempo (double bpm) noexcept
    {
        if (std::fpclassify (bpm) == FP_ZERO)
            return 0.0;

        return (60.0 / bpm) * 1000.0;
    }

    int64_t delayInSamples (const TimeStamp& stamp, const GuiParams& params, double beatMs, int randomMs,
                            double rate) noexcept
    {
        auto total = beatMs;

        if (stamp.isNote)
        {
            const auto h = breakpointDelayMs (stamp.velocity, params);
            auto offset = (double) (randomMs + h) * (double) params.delayGain / 100.0;

            // A negative offset may pull a note earlier within the beat, never before its arrival.
            if (beatMs + offset < 0.0)
                offset = 0.0;

            total = beatMs + offset;
        }

        if (rate <= 0.0)
            return 0;

        return (int64_t) std::llround (msToSampleRate (total, rate));
    }

    double largestOffsetMs() noexcept
    {
        const auto extent = [] (int32_t GuiParams::*member)
        {
            const auto& info = paramInfoFor (member);
            return (double) std::max (std::abs (info.min), std::abs (info.max));
        };

        return (extent (&GuiParams::highD) + extent (&GuiParams::maxMs)) * extent (&GuiParams::delayGain) / 100.0;
    }
}
