/*
 * Turns the current sample position into seconds by the sample rate, and those into tempo and
 * beats by the tempo map.
 */
#include "TempoMapPlayHead.h"

namespace halvestra::host
{
    // The map is held by reference, so it must outlive the play head.
    TempoMapPlayHead::TempoMapPlayHead (const TempoMap& map, double sampleRate)
        : tempoMap (map),
          rate (sampleRate)
    {
    }

    juce::Optional<juce::AudioPlayHead::PositionInfo> TempoMapPlayHead::getPosition() const
    {
        PositionInfo info;
        const auto seconds = (double) position / rate;
        info.setBpm (tempoMap.tempoAtSeconds (seconds));
        info.setTimeInSamples (position);
        info.setTimeInSeconds (seconds);
        info.setPpqPosition (tempoMap.tickAtSeconds (seconds) / tempoMap.ticksPerBeat());
        info.setIsPlaying (true);
        return info;
    }
}
