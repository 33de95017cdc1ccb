#pragma once

#include "learn/LearnSummary.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace halvestra::editor
{
    /** What `learn` found, for its reader: one row per learned note (its drum, hits learned from and
        left out, velocities played, the nine settings, the shape chosen and its cross-validated
        error beside no shift and a constant one), then the notes left out, what each recording
        gave, the grids found, takes too short to teach much, the channels learned and a lean
        every drum shares. */
    juce::String formatLearnReport (const learn::LearnSummary& summary, int minimumHits, bool withSettings = true);

    /** What a recording gave: "kick.wav (note 36): 64 onsets, 62 hits at -24.3 to -0.2 dB, 2 left
        out as bleed from snare.wav" (or "5 left out as bleed (3 from snare.wav, 2 from hats.wav)"), and any onsets too quiet to be
        hits or, in a loop, unclear. */
    juce::String describeRecording (const learn::LearnSummary::Recording& recording);

    /** Which channels of the takes were learned and which left out: "channels: learned 10
        (General MIDI drums); left out 1 (39 notes); --channels chooses". */
    juce::String describeChannels (const learn::ChannelChoice& channels);

    /** The grid each take was found to be played on: "grid: 1/16, the one the take is played on
        (--grid chooses)"; an empty string when every grid was given. */
    juce::String describeFoundGrids (const std::vector<learn::MeasuredTake>& takes);

    /** What a take too short to teach much gives: "fill.mid: 2 bars, fewer than 4: its feel rests
        on few hits". */
    juce::String describeShortTake (const learn::MeasuredTake& take);

    /** What every drum leaning one way suggests: "every drum leans late, by 50 to 69 ms: ...". */
    juce::String describeCommonLean (const learn::LearnSummary::CommonLean& lean);

    /** A note as the report and the picture name it: "D1 38". */
    juce::String noteName (int note);

    /** The General MIDI drum a note plays, or an empty string. */
    juce::String drumName (int note);
}
