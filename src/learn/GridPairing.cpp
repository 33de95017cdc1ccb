/*
 * Assigns each hit to a grid line and judges whether the grid suits the take. hitsAgainstGrid
 * works note by note: it finds the drum's typical place within a step, picks lines relative to
 * that, and marks hits that are far off or share a line. The offsets kept from all the notes are
 * pooled into one spread, which gridFits weighs together with the counts of hits left out.
 */
#include "GridPairing.h"
#include "HitPairing.h"
#include "Percentile.h"
#include "TakeHits.h"
#include "TempoMap.h"

#include <algorithm>
#include <cmath>

namespace halvestra::learn
{
    namespace
    {
        constexpr double pi = 3.14159265358979323846;

        /** Where a set of positions within a step centres, each taken modulo the step: the direction
            of their mean on a circle whose turn is one step, so that a drum whose hits lie close to
            half a step from a line on either side centres there. In steps, -0.5 to 0.5. */
        double circularCentre (const std::vector<double>& phases)
        {
            auto c = 0.0, s = 0.0;

            for (const auto phase : phases)
            {
                c += std::cos (2.0 * pi * phase);
                s += std::sin (2.0 * pi * phase);
            }

            // Phases such as -0.25 and 0.25 cancel out and leave no direction to take, so the
            // centre falls back to the line itself.
            return std::abs (c) + std::abs (s) < 1.0e-9 ? 0.0 : std::atan2 (s, c) / (2.0 * pi);
        }

        std::map<int, std::vector<size_t>> indicesByNote (const std::vector<Hit>& hits)
        {
            std::map<int, std::vector<size_t>> byNote;

            for (size_t i = 0; i < hits.size(); ++i)
                byNote[hits[i].note].push_back (i);

            return byNote;
        }
    }

    GridPairing hitsAgainstGrid (const MidiTake& take, double beatsPerLine)
    {
        const TempoMap map (take, {});
        const auto ticksPerLine = map.ticksPerBeat() * beatsPerLine;

        GridPairing result;
        result.hits = noteOnsOf (take);
        result.stepMs = (map.secondsAtTick (ticksPerLine) - map.secondsAtTick (0.0)) * 1000.0;
        auto& hits = result.hits;

        // Positions in steps of the grid: ticks are even however the tempo changes.
        std::vector<double> steps;

        for (const auto& hit : hits)
            steps.push_back (map.tickAtSeconds (hit.seconds) / ticksPerLine);

        std::vector<double> spreads;

        for (const auto& [note, indices] : indicesByNote (hits))
        {
            std::vector<double> phases;

            for (const auto i : indices)
                phases.push_back (steps[i] - std::round (steps[i]));

            const auto typical = circularCentre (phases);
            std::map<size_t, double> lineOf;

            for (const auto i : indices)
            {
                const auto line = std::round (steps[i] - typical);
                lineOf[i] = line;
                // Measured from the line, not from the typical place, so a drum's steady lateness
                // stays in the offset; only the test for far hits below takes it out.
                hits[i].offsetMs = (hits[i].seconds - map.secondsAtTick (line * ticksPerLine)) * 1000.0;

                if (std::abs (steps[i] - line - typical) > farShareOfStep)
                    hits[i].leftOut = LeftOut::far;
            }

            const auto fromTypical = [&] (size_t i) { return std::abs (steps[i] - lineOf[i] - typical); };
            pairing::leaveOutDoubles (
                hits, indices, [&] (size_t i) { return (int64_t) lineOf[i]; }, fromTypical);

            // Each drum's typical offset is taken out before pooling, so one drum steadily early
            // and another late do not widen the spread.
            for (const auto i : indices)
                if (hits[i].leftOut == LeftOut::no)
                    spreads.push_back (steps[i] - lineOf[i] - typical);
        }

        // Offsets whose 10th percentile is -0.10 and 90th 0.15 spread over 0.25 of a step; the
        // outer tenths do not count.
        result.spreadShareOfStep = percentile (spreads, 0.9) - percentile (spreads, 0.1);
        return result;
    }

    int countLeftOut (const GridPairing& pairing, LeftOut reason)
    {
        return (int) std::count_if (pairing.hits.begin(), pairing.hits.end(),
                                    [reason] (const Hit& hit) { return hit.leftOut == reason; });
    }

    bool gridFits (const GridPairing& pairing)
    {
        // Multiplying by 4 avoids integer division: of 40 hits, 10 far ones still pass and 11 do
        // not. Far and doubled hits are each allowed their own quarter.
        const auto hits = (int) pairing.hits.size();
        return countLeftOut (pairing, LeftOut::far) * 4 <= hits && countLeftOut (pairing, LeftOut::doubled) * 4 <= hits
            && pairing.spreadShareOfStep <= widestFittingSpread;
    }
}
