#pragma once

#include "learn/TempoMap.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace halvestra::host
{
    using learn::TempoMap;

    /** A play head that reports the tempo map's tempo at the current position. */
    class TempoMapPlayHead final : public juce::AudioPlayHead
    {
    public:
        TempoMapPlayHead (const TempoMap& map, double sampleRate);

        void setPosition (int64_t samplePosition) noexcept { position = samplePosition; }
        juce::Optional<PositionInfo> getPosition() const override;

    private:
        const TempoMap& tempoMap;
        double rate;
        int64_t position = 0;
    };
}
