#include "HostTiming.h"
#include "model/DelayModel.h"

#include <cmath>

namespace halvestra
{
    namespace
    {
        /** The host's tempo in BPM, 120 when its position has none; 0 without a play head, without
            a position or at a host sample rate of exactly 0 (a beat of 0 ms, as a tempo of 0 gives).
            A plain double: an optional returned from here cost the audio thread a stalled load. */
        double hostTempo (juce::AudioPlayHead* playHead, double hostSampleRate)
        {
            if (playHead == nullptr || std::fpclassify (hostSampleRate) == FP_ZERO)
                return 0.0;

            const auto position = playHead->getPosition();

            if (! position.hasValue())
                return 0.0;

            return position->getBpm().orFallback (120.0);
        }
    }

    double oneBeatMs (juce::AudioPlayHead* playHead, double hostSampleRate)
    {
        return beatMsAtTempo (hostTempo (playHead, hostSampleRate));
    }

    double BeatLength::read (juce::AudioPlayHead* playHead, double hostSampleRate)
    {
        const auto bpm = hostTempo (playHead, hostSampleRate);

        // Exactly the tempo of the last block: anything else is worked out afresh.
        if (std::fpclassify (bpm - lastBpm) != FP_ZERO)
        {
            lastBpm = bpm;
            lastMs = beatMsAtTempo (bpm);
        }

        return lastMs;
    }
}
