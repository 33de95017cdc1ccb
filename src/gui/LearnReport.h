#pragma once

#include "learn/LearnSummary.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace halvestra::editor
{
    /** What `learn` found, for its reader: one row per learned note (its drum, hits learned from and
        left out, velocities played, the nine settings, the shape chosen and its cross-validated
        error beside no shift and a constant one), then the notes left out, what each recording
        gave, the channels learned and a lean every drum shares. */
    juce::String formatLearnReport (const learn::LearnSummary& summary, int minimumHits, bool withSettings = true);

    /** What a recording gave: "kick.wav (note 36): 64 onsets, 62 hits at -24.3 to -0.2 dB, 2 left
        out as bleed from other stems". */
    juce::String describeRecording (const learn::LearnSummary::Recording& recording);

    /** Which channels of the takes were learned and which left out: "channels: learned 10
        (General MIDI drums); left out 1 (39 notes); --channels chooses". */
    juce::String describeChannels (const learn::ChannelChoice& channels);

    /** What every drum leaning one way suggests: "every drum leans late, by 50 to 69 ms: ...". */
    juce::String describeCommonLean (const learn::LearnSummary::CommonLean& lean);

    /** A note as the report and the picture name it: "D1 38". */
    juce::String noteName (int note);

    /** The General MIDI drum a note plays, or an empty string. */
    juce::String drumName (int note);
}
