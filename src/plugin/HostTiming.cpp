#include "HostTiming.h"
#include "model/DelayModel.h"

#include <cmath>

namespace halvestra
{
    std::optional<double> hostTempo (juce::AudioPlayHead* playHead, double hostSampleRate)
    {
        if (playHead == nullptr || std::fpclassify (hostSampleRate) == FP_ZERO)
            return {};

        const auto position = playHead->getPosition();

        if (! position.hasValue())
            return {};

        return position->getBpm().orFallback (120.0);
    }

    double oneBeatMs (juce::AudioPlayHead* playHead, double hostSampleRate)
    {
        const auto bpm = hostTempo (playHead, hostSampleRate);
        return bpm.has_value() ? beatMsAtTempo (*bpm) : 0.0;
    }

    double BeatLength::read (juce::AudioPlayHead* playHead, double hostSampleRate)
    {
        const auto bpm = hostTempo (playHead, hostSampleRate);

        if (! bpm.has_value())
            return 0.0;

        if (*bpm != lastBpm)
        {
            lastBpm = *bpm;
            lastMs = beatMsAtTempo (*bpm);
        }

        return lastMs;
    }
}
