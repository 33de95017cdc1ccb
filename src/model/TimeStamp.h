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
    /** Describes an event from its bytes: a note-on or note-off (a note-on of velocity 0 too) is a
        note with its number and velocity, anything else is not; C1 mode makes every note use the
        settings of note 36. Bytes a truncated message lacks read as 0. */
    TimeStamp makeTimeStamp (const uint8_t* bytes, int numBytes, bool c1Mode) noexcept;

    /** The note whose settings apply to every note in C1 mode. */
    constexpr int c1Note = 36;
}
