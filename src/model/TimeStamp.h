#pragma once

#include <cstdint>

/** What the delay model is told about one incoming event. */
struct TimeStamp
{
    bool isNote = false;
    int noteNumber = -1;
    int velocity = -1;
};

namespace halvestra
{
    /** The note whose settings apply to every note in C1 mode. */
    constexpr int c1Note = 36;

    /** Whether an event is a note-on or note-off (a note-on of velocity 0 too), on any channel. */
    constexpr bool isNoteOnOrOff (const uint8_t* bytes, int numBytes) noexcept
    {
        return numBytes > 0 && (bytes[0] & 0xe0) == 0x80;
    }

    /** Describes an event from its bytes: a note is a note with its number and velocity, anything
        else is not; C1 mode makes every note use the settings of note 36. Bytes a truncated
        message lacks read as 0. */
    inline TimeStamp makeTimeStamp (const uint8_t* bytes, int numBytes, bool c1Mode) noexcept
    {
        if (! isNoteOnOrOff (bytes, numBytes))
            return {};

        const auto note = numBytes > 1 ? bytes[1] & 0x7f : 0;
        const auto velocity = numBytes > 2 ? bytes[2] & 0x7f : 0;
        return { true, c1Mode ? c1Note : note, velocity };
    }
}
