#include "SyncSettings.h"

#include <algorithm>
#include <cmath>

namespace halvestra
{
    int SyncSettings::latencySamples (double sampleRate) const noexcept
    {
        return on && sampleRate > 0.0 ? (int) std::lround (headroomMs * sampleRate / 1000.0) : 0;
    }

    int SyncSettings::limitedHeadroom (int ms) noexcept
    {
        return std::clamp (ms, 0, largestHeadroomMs);
    }
}
