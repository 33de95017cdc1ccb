#pragma once

#include "Hit.h"
#include "MidiTake.h"

#include <vector>

namespace halvestra::learn
{
    /** Each note-on against a line of a grid at the take's own tempo map: the line nearest to where
        the hit stands less its drum's typical offset, so that a drum played consistently early or
        late, even by nearly half a step, is measured as such. */
    struct GridPairing
    {
        std::vector<Hit> hits;
        double stepMs = 0.0;            // the grid's step at the take's first tempo
        double spreadShareOfStep = 0.0; // how wide the kept offsets spread (10th to 90th percentile), in steps
    };

    GridPairing hitsAgainstGrid (const MidiTake& take, double beatsPerLine);

    /** How many of a pairing's hits were left out for this reason. */
    int countLeftOut (const GridPairing& pairing, LeftOut reason);

    /** How widely (10th to 90th percentile) the offsets of a take that fits a grid may spread, in
        steps. Loose drummers spread up to 0.4 of a step around the grid they play on (a
        sixteenth's at slow tempos); hits on no grid spread about 0.5 of a step, the window they
        are kept in. */
    constexpr double widestFittingSpread = 0.4;

    /** Whether the grid fits the take: no more than a quarter of its hits too far from their lines
        or sharing a line with another hit of their drum (a grid too coarse), and the others spread
        over no more than widestFittingSpread of a step. */
    bool gridFits (const GridPairing& pairing);
}
