#include "DelayModel.h"
#include "ParamInfo.h"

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
