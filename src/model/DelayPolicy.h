#pragma once

#include "DelayModel.h"
#include "DrawGenerator.h"
#include "ForceInline.h"
#include "GuiParams.h"
#include "TimeStamp.h"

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
        generator of the instance's own. */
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
            return arrival
                + calculateDelayTime (stamp, recordFor (records, stamp.noteNumber), block.base, block.sampleRate,
                                      draws.next());
        }

    private:
        DrawGenerator draws;
    };
}
