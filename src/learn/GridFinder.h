#pragma once

#include "MidiTake.h"

#include <string>
#include <vector>

namespace halvestra::learn
{
    /** The grids learning chooses among when none is given, coarsest first. */
    constexpr const char* gridsToFind[] = { "1/8", "1/8t", "1/16", "1/16t" };

    /** How well one grid holds a take's hits. */
    struct GridHold
    {
        std::string grid;
        double rmsMs = 0.0; // how far the hits lie from the grid's nearest lines: the root mean square
        bool fits = false;  // whether the take fits the grid (see gridFits)
    };

    /** The grid a take is played on, and how each candidate held its hits. */
    struct FoundGrid
    {
        std::string grid;                 // empty for a take without hits
        bool fits = false;                // whether the take fits it, as learning needs
        std::vector<GridHold> candidates; // in the order of gridsToFind
    };

    /** Finds the grid a take is played on among gridsToFind: the coarsest whose lines lie as near
        the hits as those of the grid nearest to them, within a quarter (plus 2 ms) of its root mean
        square distance. Each hit counts as far from a grid as it lies from its nearest line, so
        straight eighths are 1/8 rather than 1/16 or 1/16t, whose lines lie no nearer; a few hits
        between the eighths' lines make the take 1/16; sixteenths swung onto triplet lines are
        1/16t, whose lines lie far nearer to them than straight sixteenths' do. Whether the take
        fits the grid found is said beside it: hits on no grid lie far from every candidate's lines. */
    FoundGrid findGrid (const MidiTake& take);
}
