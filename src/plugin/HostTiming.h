#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace halvestra
{
    /** The length of one beat in ms at the tempo of the host's play head (120 BPM when its position
        has none): 0 without a play head, without a position, at a host sample rate of exactly 0 or
        at a tempo of exactly 0. */
    double oneBeatMs (juce::AudioPlayHead* playHead, double hostSampleRate);

    /** oneBeatMs() for the audio thread, worked out afresh only when the tempo changes. */
    class BeatLength
    {
    public:
        double read (juce::AudioPlayHead* playHead, double hostSampleRate);

    private:
        double lastBpm = 0.0;
        double lastMs = 0.0;
    };
}
