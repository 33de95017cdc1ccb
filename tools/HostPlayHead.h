#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>

namespace halvestra::host
{
    /** A host's play head at a fixed tempo, as the tools, tests, benchmarks and fuzz targets set
        it: a tempo (120 BPM unless set otherwise), a position without a tempo, or no position at
        all; the transport playing or not; where the block stands, in samples and on the timeline. */
    class HostPlayHead final : public juce::AudioPlayHead
    {
    public:
        HostPlayHead() = default;

        explicit HostPlayHead (double tempo)
            : bpm (tempo)
        {
        }

        bool hasPosition = true;
        std::optional<double> bpm = 120.0;
        bool playing = true;
        int64_t timeInSamples = 0;
        std::optional<double> ppq; // where the block stands on the timeline, in quarter notes

        juce::Optional<PositionInfo> getPosition() const override
        {
            if (! hasPosition)
                return {};

            PositionInfo info;

            if (bpm.has_value())
                info.setBpm (*bpm);

            info.setTimeInSamples (timeInSamples);
            info.setIsPlaying (playing);

            if (ppq.has_value())
                info.setPpqPosition (*ppq);
            return info;
        }
    };
}
