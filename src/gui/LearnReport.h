#pragma once

#include "learn/LearnSummary.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace halvestra::editor
{
    /** What `learn` found, for its reader: one row per learned note (its drum, hits learned from and
        left out, velocities played, the nine settings, the shape chosen and its cross-validated
        error beside no shift and a constant one), then the notes left out. */
    juce::String formatLearnReport (const learn::LearnSummary& summary, int minimumHits, bool withSettings = true);

    /** A note as the report and the picture name it: "D1 38". */
    juce::String noteName (int note);

    /** The General MIDI drum a note plays, or an empty string. */
    juce::String drumName (int note);
}
