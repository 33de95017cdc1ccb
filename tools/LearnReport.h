#pragma once

#include "FeelFit.h"

#include <juce_core/juce_core.h>

namespace halvestra::host
{
    /** What `learn` found, for its reader: one row per learned note (hits, velocities played, the
        nine settings, the offsets' RMS before and after the curve), then the notes left out. */
    struct LearnSummary
    {
        TakeFeel feel;
        std::map<int, int> unpairedByNote; // take notes the reference never plays
        std::set<int> notesNeverPlayed;    // asked for with --notes, absent from the take
    };

    juce::String formatLearnReport (const LearnSummary& summary, int minimumHits);
}
