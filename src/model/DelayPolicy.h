#pragma once

#include "DelayModel.h"
#include "DrawGenerator.h"
#include "ForceInline.h"
#include "GroovePlay.h"
#include "GrooveSettings.h"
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

    /** The delay in samples of an event, given the draw for its random amount and its groove offset
        (see delayInSamples): the delay model's whole rule as a pure function, so that tests can give
        it known draws. */
    inline int64_t calculateDelayTime (const TimeStamp& stamp, const GuiParams& params, DelayBase base,
                                       double sampleRate, int draw, int grooveHundredthsMs = 0) noexcept
    {
        return delayInSamples (stamp, params, base, mapDrawToRange (params.minMs, params.maxMs, draw), sampleRate,
                               grooveHundredthsMs);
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

        // Where the block stands on the host's timeline (known only with repeat or the groove on
        // and the host's transport playing) and the block's first sample on the plug-in's clock.
        TimelinePosition timeline;
        int64_t blockStart = 0;

        // Repeat, when on: its seed.
        bool repeatOn = false;
        uint32_t repeatSeed = 0;

        // The groove, while it is on.
        GroovePlay groove;
    };

    /** The note whose settings can pull it earliest, and its smallest offset in ms (see
        smallestOffsetMs), the groove's included. In C1 mode every note uses note 36's settings and
        groove, so only those count. */
    struct EarliestNote
    {
        int note = 0;
        double offsetMs = 0.0;
    };

    EarliestNote earliestNote (const NoteRecords& records, bool c1Mode, const GrooveSettings& groove = {}) noexcept;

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
            const auto onTimeline = block.timeline.known && stamp.isNote;
            const auto tick = onTimeline ? TimelineDraws::tickOf (block.timeline, arrival - block.blockStart) : 0;
            const auto draw = onTimeline && block.repeatOn
                ? timelineDraws.next (block.repeatSeed, bytes, numBytes, tick, arrival)
                : draws.next();
            const auto groove = block.groove.isOn() && stamp.isNote
                ? grooveOffsetOf (bytes, numBytes, stamp, onTimeline, tick, block.groove)
                : 0;
            return arrival
                + calculateDelayTime (stamp, recordFor (records, stamp.noteNumber), block.base, block.sampleRate, draw,
                                      groove);
        }

        /** Forgets the events of the last blocks (the plug-in's clock starts again). */
        void resetTimeline() noexcept { timelineDraws.reset(); }

        /** Forgets the groove offsets that sounding notes were given, so that a note-off coming
            after the groove was off for a while is not moved by an offset from before. */
        void forgetGrooveOffsets() noexcept { grooveOfKey.fill (0); }

    private:
        /** A note-on's groove offset at its tick, kept for its key; a note-off (a note-on of
            velocity 0 too) takes the one its note-on got, so that the note keeps its length. */
        HALVESTRA_FORCE_INLINE int grooveOffsetOf (const uint8_t* bytes, int numBytes, const TimeStamp& stamp,
                                                   bool onTimeline, int64_t tick, const GroovePlay& groove) noexcept
        {
            // A note event: a note-off (0x8n) or a note-on (0x9n), which ends a note at velocity 0.
            const auto key = (size_t) ((bytes[0] & 0xf) << 7 | (numBytes > 1 ? bytes[1] & 0x7f : 0));

            if ((bytes[0] & 0x10) == 0 || stamp.velocity == 0)
                return grooveOfKey[key];

            const auto offset = onTimeline ? groove.scaledOffsetAt (stamp.noteNumber, tick) : 0;
            grooveOfKey[key] = (int16_t) offset;
            return offset;
        }

        DrawGenerator draws;
        TimelineDraws timelineDraws;

        // In hundredths of a ms, by channel and key: at most 100 ms at 200 %.
        std::array<int16_t, 16 * 128> grooveOfKey {};
    };
}
