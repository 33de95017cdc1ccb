#pragma once

#include "HeldOutCheck.h"

#include <vector>

namespace halvestra::host
{
    /** How much further off than the better of no shift and the drums' means the learned feel may
        land on a take before the report counts it as worse: 3 %. */
    constexpr double worseMargin = 0.03;

    /** One take's line: "a.mid: 1/16, 24 bars, 310 hits judged: no shift 25.31 ms, drum mean 22.10 ms,
        learned 21.87 ms", or why it was not checked. */
    juce::String describeTakeCheck (const TakeCheck& check);

    /** What all the checks add up to: the takes checked and not, the RMS error of each way over all
        the hits judged, the takes on which the learned feel lands worse, and a row per drum. */
    juce::String summariseTakeChecks (const std::vector<TakeCheck>& checks);

    /** Every check as a table: a row per take (note "all") and one per drum of it, with the RMS
        errors in ms, the grid learned against and the shape each drum learned. */
    std::string takeChecksTable (const std::vector<TakeCheck>& checks);
}
