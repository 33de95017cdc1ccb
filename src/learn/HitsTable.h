#pragma once

#include "AudioSource.h"
#include "LearnSummary.h"
#include "TakeMeasurement.h"

#include <string>
#include <vector>

namespace halvestra::learn
{
    /** Every hit found, so that a user can see what was heard, as comma-separated values: the row
        "file,note,seconds,velocity,offset_ms,status", then one row per hit in time order (seconds
        from its file's start; the offset from its grid line or counterpart; the status "learned" or
        why it was left out: "doubled", "far", "bleed", "unclear", "too-few", or "unpaired" where
        the reference never plays its note and "not-asked" where --notes leaves it out). */
    std::string hitsTable (const MeasurementRequest& request, const MeasuredTakes& measured,
                           const LearnSummary& summary, const std::vector<AudioSource>& recordings);
}
