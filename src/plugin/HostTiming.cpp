/*
 * Reads the play head once per block into a plain struct, from which the timeline position and the
 * length of a beat are then derived without asking the host again. Values the host leaves out or
 * that make no sense end as an empty position or a fallback tempo, so later steps need not know
 * about the play head. BeatLength keeps its last result between calls.
 */
#include "HostTiming.h"

#include <cmath>

namespace halvestra
{
    namespace
    {
        // A position no song reaches (or none at all) is no place on a timeline.
        bool isPlaceOnTimeline (double ppq) noexcept
        {
            // A NaN fails this comparison too, so it counts as no place.
            return std::abs (ppq) < 1.0e12;
        }
    }

    BlockPosition readBlockPosition (juce::AudioPlayHead* playHead, double hostSampleRate, double lastSupportedBpm)
    {
        BlockPosition block;

        if (playHead == nullptr || std::fpclassify (hostSampleRate) == FP_ZERO)
            return block;

        const auto position = playHead->getPosition();

        if (! position.hasValue())
            return block;

        const auto hostBpm = position->getBpm().orFallback (defaultTempoBpm);
        block.bpm = isSupportedTempo (hostBpm) ? hostBpm : lastSupportedBpm;

        if (const auto ppq = position->getPpqPosition(); ppq.hasValue() && position->getIsPlaying())
        {
            block.ppq = *ppq;
            block.onTimeline = true;

            // The loop is looked at only once the block is on the timeline, so looping is never
            // set without onTimeline.
            if (const auto loop = position->getLoopPoints(); loop.hasValue() && position->getIsLooping())
            {
                block.looping = true;
                block.loopStartPpq = loop->ppqStart;
                block.loopEndPpq = loop->ppqEnd;
            }
        }

        return block;
    }

    TimelinePosition timelineOf (const BlockPosition& position, double hostSampleRate) noexcept
    {
        // Written as "not greater than" so that a NaN tempo or sample rate is refused as well.
        if (! position.onTimeline || ! (position.bpm > 0.0) || ! (hostSampleRate > 0.0)
            || ! isPlaceOnTimeline (position.ppq))
            return {};

        // The last value is ticks per sample: 120 BPM is 2 quarters a second, so at 48000 Hz one
        // quarter's ticks are spread over 24000 samples.
        TimelinePosition timeline { true, position.ppq * timelineTicksPerQuarter,
                                    position.bpm / 60.0 * timelineTicksPerQuarter / hostSampleRate };

        // An empty or reversed loop is ignored, and the block still counts as on the timeline.
        if (position.looping && isPlaceOnTimeline (position.loopStartPpq) && isPlaceOnTimeline (position.loopEndPpq)
            && position.loopEndPpq > position.loopStartPpq)
        {
            timeline.looping = true;
            timeline.loopStartTick = position.loopStartPpq * timelineTicksPerQuarter;
            timeline.loopEndTick = position.loopEndPpq * timelineTicksPerQuarter;
        }

        return timeline;
    }

    double oneBeatMs (juce::AudioPlayHead* playHead, double hostSampleRate, double lastSupportedBpm)
    {
        return beatMsAtTempo (readBlockPosition (playHead, hostSampleRate, lastSupportedBpm).bpm);
    }

    double BeatLength::read (juce::AudioPlayHead* playHead, double hostSampleRate)
    {
        return at (readBlockPosition (playHead, hostSampleRate).bpm);
    }

    double BeatLength::at (double bpm) noexcept
    {
        // Exactly the tempo of the last block: anything else is worked out afresh.
        if (std::fpclassify (bpm - lastBpm) != FP_ZERO)
        {
            lastBpm = bpm;
            lastMs = beatMsAtTempo (bpm);
        }

        return lastMs;
    }
}
