#pragma once

#include "model/DelayModel.h"
#include "model/TimelineDraws.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace halvestra
{
    /** What the host's play head says of one block, read once: its tempo in BPM (0 without a play
        head, without a position or at a host sample rate of exactly 0; else the position's tempo when
        it is one the plug-in supports, 120 when the position has none, and the last supported tempo
        when the host's is outside them) and, while its transport plays, where the block starts in
        quarter notes and the loop it plays. */
    struct BlockPosition
    {
        double bpm = 0.0;
        double ppq = 0.0;
        bool onTimeline = false; // playing, with a position in quarter notes
        bool looping = false;    // on the timeline, playing a loop whose points the host gives
        double loopStartPpq = 0.0;
        double loopEndPpq = 0.0;
    };

    BlockPosition readBlockPosition (juce::AudioPlayHead* playHead, double hostSampleRate,
                                     double lastSupportedBpm = defaultTempoBpm);

    /** Where a block stands on the timeline in repeat's ticks, known while the transport plays. */
    TimelinePosition timelineOf (const BlockPosition& position, double hostSampleRate) noexcept;

    /** The length of one beat in ms at the tempo of the host's play head (see BlockPosition): 0 at
        a tempo of 0. */
    double oneBeatMs (juce::AudioPlayHead* playHead, double hostSampleRate, double lastSupportedBpm = defaultTempoBpm);

    /** oneBeatMs() for the audio thread, worked out afresh only when the tempo changes. */
    class BeatLength
    {
    public:
        double read (juce::AudioPlayHead* playHead, double hostSampleRate);
        double at (double bpm) noexcept;

    private:
        double lastBpm = 0.0;
        double lastMs = 0.0;
    };
}
