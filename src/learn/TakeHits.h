#pragma once

#include "Hit.h"
#include "MidiTake.h"

#include <vector>

namespace halvestra::learn
{
    /** The bar of the take (from 0) that a hit at a tick is played in, by the take's first time
        signature: the bar of its nearest sixteenth, so that a hit played just ahead of a bar's
        first beat counts in that bar. */
    int barAt (const MidiTake& take, double tick);

    /** Every note-on of a take, in seconds at the take's own tempo map, with its bar. */
    std::vector<Hit> noteOnsOf (const MidiTake& take);

    /** Whether two takes keep the same tempo, beat for beat. */
    bool haveSameTempoMap (const MidiTake& a, const MidiTake& b);

    /** Whether a take holds a tempo of its own (without one, 120 BPM is taken). */
    bool hasTempoEvent (const MidiTake& take);
}
