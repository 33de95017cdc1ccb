#pragma once

#include "Hit.h"
#include "MidiTake.h"

#include <map>
#include <vector>

namespace halvestra::learn
{
    struct ReferencePairing
    {
        std::vector<Hit> hits;
        std::map<int, int> unpairedByNote; // notes of the take the reference never plays, and how often
        double stepMs = 0.0;               // the reference part's typical step between onsets
        double bestShiftMs = 0.0;          // a shift of the reference that pairs clearly more hits, or 0
    };

    /** Each note-on against the reference's note-on of the same note number nearest in time. */
    ReferencePairing hitsAgainstReference (const MidiTake& take, const MidiTake& reference);
}
