#pragma once

#include "ForceInline.h"
#include "GrooveSettings.h"

namespace halvestra
{
    /** The groove as a block plays it: where its offsets and its grid's positions are, and its
        amount, looked up once a block so that a note-on takes its offset in a few steps. */
    struct GroovePlay
    {
        const GrooveSettings::NoteOffsets* offsets = nullptr; // nullptr while the groove is off
        const uint8_t* positionOfTick = nullptr;
        int amountPercent = 0;
        int64_t beatStart = 0; // the tick the block's first beat starts at

        /** What a block whose first sample stands at `firstTick` plays of the groove: nothing
            while it is off. */
        static GroovePlay of (const GrooveSettings& groove, int64_t firstTick = 0) noexcept
        {
            if (! groove.on)
                return {};

            return { groove.offsets.data(), positionsOfTicks[(size_t) groove.grid].data(), groove.amountPercent,
                     firstTick - (int64_t) tickInBeat (firstTick) };
        }

        bool isOn() const noexcept { return offsets != nullptr; }

        /** As GrooveSettings::scaledOffsetAt: in hundredths of a ms. */
        HALVESTRA_FORCE_INLINE int scaledOffsetAt (int note, int64_t tick) const noexcept
        {
            // Most notes stand in the block's first beat; one in the next, or on from a loop's
            // start, takes its place in its beat afresh.
            auto inBeat = (uint64_t) (tick - beatStart);

            if (inBeat >= (uint64_t) timelineTicksPerQuarter)
                inBeat = tickInBeat (tick);

            return offsets[note][positionOfTick[inBeat]] * amountPercent;
        }
    };
}
