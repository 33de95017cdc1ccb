#pragma once

#include "FeelFit.h"

#include <juce_core/juce_core.h>

namespace halvestra::host
{
    /** What `learn` found, for its reader: one row per learned note (its drum, hits learned from and
        left out, velocities played, the nine settings, the shape chosen and its cross-validated
        error beside no shift and a constant one), then the notes left out. */
    struct LearnSummary
    {
        TakeFeel feel;
        std::map<int, int> unpairedByNote; // take notes the reference never plays
        std::set<int> notesNeverPlayed;    // asked for with --notes, absent from the take
        bool merged = false;               // the notes not learned keep a preset's settings, not the defaults
    };

    juce::String formatLearnReport (const LearnSummary& summary, int minimumHits);

    /** A note as the report and the picture name it: "D1 38". */
    juce::String noteName (int note);

    /** The General MIDI drum a note plays, or an empty string. */
    juce::String drumName (int note);
}
