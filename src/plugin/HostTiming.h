#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>

namespace halvestra
{
    /** The host's tempo in BPM, 120 when its position has none; nothing without a play head, without
        a position or at a host sample rate of exactly 0. */
    std::optional<double> hostTempo (juce::AudioPlayHead* playHead, double hostSampleRate);

    /** The length of one beat in ms from the host's play head: 0 where hostTempo() gives nothing or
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
