#pragma once

#include <cstdint>

namespace halvestra
{
    /** Repeat: a mode the user opts into, in which a note's random amount follows from where the note
        stands on the host's timeline, so that every pass over the same bars, real time or offline, at
        any block size or rate, gives each note the same offset. The seed picks one such groove out of
        all; a new seed changes it once, on purpose. Two settings outside the host parameters. */
    struct RepeatSettings
    {
        bool on = false;
        uint32_t seed = 0; // 0 until repeat is first turned on

        /** Written into the state only when on, so that a state with repeat off is what it always was. */
        bool isDefault() const noexcept { return ! on; }

        bool operator== (const RepeatSettings& other) const noexcept { return on == other.on && seed == other.seed; }

        bool operator!= (const RepeatSettings& other) const noexcept { return ! operator== (other); }

        /** On, keeping the seed it had; one drawn at random when it has none yet. */
        RepeatSettings turnedOn() const noexcept;

        /** On, with a seed drawn at random: another groove. */
        RepeatSettings withNewSeed() const noexcept;
    };
}
