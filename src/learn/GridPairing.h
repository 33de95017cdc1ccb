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

    /** Whether the grid fits the take: no more than a quarter of its hits too far from their lines
        or sharing a line with another hit of their drum (a grid too coarse), and the others within
        a third of a step. */
    bool gridFits (const GridPairing& pairing);
}
