/*
 * Chooses a take's grid by measuring every note-on's distance to the nearest line of each
 * candidate. findGrid scores the candidates in the order of gridsToFind, then takes the first that
 * comes close enough to the best score. The fit from hitsAgainstGrid is reported beside the choice
 * and does not sway it.
 */
#include "GridFinder.h"
#include "Grid.h"
#include "GridPairing.h"
#include "TakeHits.h"
#include "TempoMap.h"

#include <algorithm>
#include <cmath>

namespace halvestra::learn
{
    namespace
    {
        /** How much further from the hits than the nearest grid's a coarser grid's lines may lie and still win. */
        constexpr double rmsRatioAllowed = 1.25, rmsMsAllowed = 2.0;

        double rmsDistanceMs (const MidiTake& take, const TempoMap& map, double beatsPerLine)
        {
            const auto ticksPerLine = map.ticksPerBeat() * beatsPerLine;
            auto sum = 0.0;

            for (const auto& noteOn : take.noteOns)
            {
                // The nearest line is found in ticks, where lines are evenly spaced, and the
                // distance then converted through the tempo map, so tempo changes are allowed for.
                const auto line = std::round (noteOn.tick / ticksPerLine) * ticksPerLine;
                const auto ms = (map.secondsAtTick (noteOn.tick) - map.secondsAtTick (line)) * 1000.0;
                sum += ms * ms;
            }

            return take.noteOns.empty() ? 0.0 : std::sqrt (sum / (double) take.noteOns.size());
        }
    }

    FoundGrid findGrid (const MidiTake& take)
    {
        FoundGrid found;
        const TempoMap map (take, {});

        for (const auto* grid : gridsToFind)
        {
            // Dereferenced unchecked: a grid added to gridsToFind must be one parseGrid knows.
            const auto beatsPerLine = *parseGrid (grid);
            found.candidates.push_back (
                { grid, rmsDistanceMs (take, map, beatsPerLine), gridFits (hitsAgainstGrid (take, beatsPerLine)) });
        }

        // Without hits every distance is 0, and the coarsest grid would win below on no evidence.
        if (take.noteOns.empty())
            return found;

        const auto nearest = std::min_element (found.candidates.begin(), found.candidates.end(),
                                               [] (const GridHold& a, const GridHold& b) { return a.rmsMs < b.rmsMs; })
                                 ->rmsMs;

        // Coarsest first: the first whose lines lie as near the hits as the nearest grid's.
        for (const auto& hold : found.candidates)
        {
            // With the nearest grid at 8 ms the limit is 8 × 1.25 + 2 = 12 ms, so 1/8 at 11 ms
            // beats 1/16 at 8. The nearest grid itself passes, so one is found.
            if (hold.rmsMs <= nearest * rmsRatioAllowed + rmsMsAllowed)
            {
                found.grid = hold.grid;
                found.fits = hold.fits;
                break;
            }
        }

        return found;
    }
}
