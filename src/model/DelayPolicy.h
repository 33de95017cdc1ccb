#pragma once

#include "DelayModel.h"
#include "DrawGenerator.h"
#include "ForceInline.h"
#include "GuiParams.h"
#include "TimeStamp.h"
#include "TimelineDraws.h"

#include <array>
#include <cstdint>

namespace halvestra
{
    /** Every note's settings, by note number. */
    using NoteRecords = std::array<GuiParams, numNotes>;

    /** The settings that apply to a key: a note's own, or the default record for any other key. */
    inline const GuiParams& recordFor (const NoteRecords& records, int key) noexcept
    {
        static const GuiParams defaults;
        return key >= 0 && key < numNotes ? records[(size_t) key] : defaults;
    }

    /** The delay in samples of an event, given the draw for its random amount: the delay model's
        whole rule as a pure function, so that tests can give it known draws. */
    inline int64_t calculateDelayTime (const TimeStamp& stamp, const GuiParams& params, DelayBase base,
                                       double sampleRate, int draw) noexcept
    {
        return delayInSamples (stamp, params, base, mapDrawToRange (params.minMs, params.maxMs, draw), sampleRate);
    }

    /** The same on the beat. */
    inline int64_t calculateDelayTime (const TimeStamp& stamp, const GuiParams& params, double beatMs,
                                       double sampleRate, int draw) noexcept
    {
        return calculateDelayTime (stamp, params, DelayBase { beatMs, false }, sampleRate, draw);
    }

    /** What every event of one block shares when its delay is worked out. */
    struct BlockTiming
    {
        DelayBase base;
        double sampleRate = 0.0;
        bool c1Mode = false;

        // Repeat: where the block stands on the host's timeline (known only with repeat on and the
        // host's transport playing), the block's first sample on the plug-in's clock, and the seed.
        TimelinePosition timeline;
        int64_t blockStart = 0;
        uint32_t repeatSeed = 0;
    };

    /** The note whose settings can pull it earliest, and its smallest offset in ms (see
        smallestOffsetMs). In C1 mode every note uses note 36's settings, so only those count. */
    struct EarliestNote
    {
        int note = 0;
        double offsetMs = 0.0;
    };

    EarliestNote earliestNote (const NoteRecords& records, bool c1Mode) noexcept;

    /** How an instance delays its events: the delay model, with one draw per event from a
        generator of the instance's own or, with repeat on while the host's transport plays, from
        where the event stands on the host's timeline. */
    class DelayPolicy
    {
    public:
        DelayPolicy() noexcept
            : draws (DrawGenerator::freshSeed())
        {
        }

        /** Starts the draws afresh from a seed. */
        void reseed (uint64_t seed) noexcept { draws = DrawGenerator (seed); }

        /** One draw, mapped into the random range between a and b. */
        HALVESTRA_FORCE_INLINE int generateRandomMs (int a, int b) noexcept
        {
            return mapDrawToRange (a, b, draws.next());
        }

        /** Where an event that arrived at `arrival` falls due, on the same clock. */
        HALVESTRA_FORCE_INLINE int64_t dueOf (const uint8_t* bytes, int numBytes, int64_t arrival,
                                              const BlockTiming& block, const NoteRecords& records) noexcept
        {
            const auto stamp = makeTimeStamp (bytes, numBytes, block.c1Mode);
            const auto draw = block.timeline.known && stamp.isNote ? drawOnTimeline (bytes, numBytes, arrival, block)
                                                                   : draws.next();
            return arrival
                + calculateDelayTime (stamp, recordFor (records, stamp.noteNumber), block.base, block.sampleRate, draw);
        }

        /** Forgets the events of the last blocks (the plug-in's clock starts again). */
        void resetTimeline() noexcept { timelineDraws.reset(); }

    private:
        HALVESTRA_FORCE_INLINE int drawOnTimeline (const uint8_t* bytes, int numBytes, int64_t arrival,
                                                   const BlockTiming& block) noexcept
        {
            const auto tick = TimelineDraws::tickOf (block.timeline, arrival - block.blockStart);
            return timelineDraws.next (block.repeatSeed, bytes, numBytes, tick, arrival);
        }

        DrawGenerator draws;
        TimelineDraws timelineDraws;
    };
}
