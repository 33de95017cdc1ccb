#pragma once

#include "learn/LearnSummary.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace halvestra::editor
{
    /** What `learn` found, for its reader: one row per learned note (its drum, hits learned from and
        left out, velocities played, the nine settings, the shape chosen and its cross-validated
        error beside no shift and a constant one), then the notes left out and what each recording
        gave. */
    juce::String formatLearnReport (const learn::LearnSummary& summary, int minimumHits, bool withSettings = true);

    /** What a recording gave: "kick.wav (note 36): 64 onsets, 62 hits at -24.3 to -0.2 dB, 2 left
        out as bleed from other stems". */
    juce::String describeRecording (const learn::LearnSummary::Recording& recording);

    /** A note as the report and the picture name it: "D1 38". */
    juce::String noteName (int note);

    /** The General MIDI drum a note plays, or an empty string. */
    juce::String drumName (int note);
}
