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

        /** What a block plays of the groove: nothing while it is off. */
        static GroovePlay of (const GrooveSettings& groove) noexcept
        {
            if (! groove.on)
                return {};

            return { groove.offsets.data(), positionsOfTicks[(size_t) groove.grid].data(), groove.amountPercent };
        }

        bool isOn() const noexcept { return offsets != nullptr; }

        /** As GrooveSettings::scaledOffsetAt: in hundredths of a ms. */
        HALVESTRA_FORCE_INLINE int scaledOffsetAt (int note, int64_t tick) const noexcept
        {
            return offsets[note][positionOfTick[tickInBeat (tick)]] * amountPercent;
        }
    };
}
