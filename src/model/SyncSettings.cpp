#include "SyncSettings.h"

#include "DelayModel.h"

#include <algorithm>

namespace halvestra
{
    int SyncSettings::latencySamples (double sampleRate) const noexcept
    {
        // Rounded exactly as an event's delay is, so that a note without offset comes out on time.
        return on ? (int) roundHalfAwayFromZero (msToSampleRate ((double) headroomMs, sampleRate)) : 0;
    }

    int SyncSettings::limitedHeadroom (int ms) noexcept
    {
        return std::clamp (ms, 0, largestHeadroomMs);
    }
}
