#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace halvestra
{
    /** The length of one beat in ms from the host's play head: 0 without a play head, without a
        position or at a tempo or host sample rate of exactly 0; 120 BPM when the position has no tempo. */
    double oneBeatMs (juce::AudioPlayHead* playHead, double hostSampleRate);
}
