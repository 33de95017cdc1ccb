#pragma once

#include "FeelFit.h"

#include <map>
#include <set>

namespace halvestra::learn
{
    /** What learning found, for its reader: the fitted notes and those left out, and why. */
    struct LearnSummary
    {
        TakeFeel feel;
        std::map<int, int> unpairedByNote; // take notes the reference never plays
        std::set<int> notesNeverPlayed;    // asked for, absent from the take
        bool merged = false;               // the notes not learned keep a preset's settings, not the defaults
    };
}
