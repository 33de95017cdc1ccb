#pragma once

#include "DrawRange.h"
#include "ForceInline.h"
#include "SplitMix.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>

namespace halvestra
{
    /** Where an event stands on the host's timeline, for repeat: in 1/960 of a quarter note, fine
        enough for any file's resolution and coarse enough that neither block size nor sample rate
        ever moves an event to another tick. */
    constexpr int timelineTicksPerQuarter = 960;

    /** Where a block stands on the host's timeline, when the host says (its transport playing). */
    struct TimelinePosition
    {
        bool known = false;
        double startTick = 0.0;      // the block's first sample
        double ticksPerSample = 0.0; // at the block's tempo
        bool looping = false;        // the host plays a loop, from its start tick to (before) its end tick
        double loopStartTick = 0.0;
        double loopEndTick = 0.0;
    };

    /** The random draws of repeat: each a function of a seed and of where a note event stands (note-on
        or note-off, its channel, its key, its tick on the timeline, and its count among such events
        arriving at once), so that the same bars give every note the same draw on every pass. A
        note-on's draw never depends on note-offs around it, which hosts add at loop points. */
    class TimelineDraws
    {
    public:
        /** The draw, in 0 to drawMax, for one event of a kind and key at a tick. */
        static HALVESTRA_FORCE_INLINE int drawAt (uint32_t seed, bool isNoteOn, int channel, int key, int64_t tick,
                                                  uint32_t occurrence) noexcept
        {
            const auto where = ((uint64_t) seed << 32) | ((uint64_t) (isNoteOn ? 1 : 0) << 28)
                | ((uint64_t) (channel & 0xf) << 24) | ((uint64_t) (key & 0x7f) << 16) | (occurrence & 0xffffu);
            const auto mixed = splitMix64 (splitMix64 (where) ^ (uint64_t) tick);
            return (int) (mixed >> 33) & drawMax;
        }

        /** The tick of an event `offset` samples into a block. A block that starts inside a loop and
            plays on over its end (a host that does not split its blocks there) goes on from the
            loop's start, where the host plays it: whole ticks are compared, so that an event at the
            loop's start is not taken for one a rounding error before its end. */
        static HALVESTRA_FORCE_INLINE int64_t tickOf (const TimelinePosition& block, int64_t offset) noexcept
        {
            const auto tick = nearestTick (block.startTick + (double) offset * block.ticksPerSample);

            if (! block.looping || ! (block.startTick < block.loopEndTick))
                return tick;

            const auto loopStart = nearestTick (block.loopStartTick), loopEnd = nearestTick (block.loopEndTick);
            return tick < loopEnd || loopEnd <= loopStart ? tick : loopStart + (tick - loopEnd) % (loopEnd - loopStart);
        }

        /** The draw for a note event (its bytes) arriving at a sample of the plug-in's clock, at a tick:
            events of one kind, channel and key arriving at the same sample are counted, so that each
            gets a draw of its own, the same on every pass. */
        HALVESTRA_FORCE_INLINE int next (uint32_t seed, const uint8_t* bytes, int numBytes, int64_t tick,
                                         int64_t arrival) noexcept
        {
            const auto channel = bytes[0] & 0xf;
            const auto key = numBytes > 1 ? bytes[1] & 0x7f : 0;
            const auto isNoteOn = (bytes[0] & 0xf0) == 0x90 && numBytes > 2 && (bytes[2] & 0x7f) != 0;
            auto& last = lastOfKey[(size_t) ((isNoteOn ? 1 << 11 : 0) | channel << 7 | key)];
            last.occurrence = last.arrival == arrival ? last.occurrence + 1 : 0;
            last.arrival = arrival;
            return drawAt (seed, isNoteOn, channel, key, tick, last.occurrence);
        }

        /** Forgets which events arrived last (the plug-in's clock starts again). */
        void reset() noexcept { lastOfKey.fill ({}); }

    private:
        static HALVESTRA_FORCE_INLINE int64_t nearestTick (double tick) noexcept
        {
            // std::floor without the call it compiles to: exact for every tick a timeline gives.
            const auto shifted = tick + 0.5;
            const auto truncated = (int64_t) shifted;
            return truncated - (shifted < (double) truncated ? 1 : 0);
        }

        struct LastEvent
        {
            int64_t arrival = std::numeric_limits<int64_t>::min();
            uint32_t occurrence = 0;
        };

        std::array<LastEvent, 2 * 16 * 128> lastOfKey {};
    };
}
