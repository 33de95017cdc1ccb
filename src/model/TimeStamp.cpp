/*
 * Tells note-ons and note-offs from other MIDI messages by their first byte, and takes the key and
 * velocity only from those.
 */
#include "TimeStamp.h"

namespace halvestra
{
    namespace
    {
        int dataByte (const uint8_t* bytes, int numBytes, int index) noexcept
        {
            return index < numBytes ? (bytes[index] & 0x7f) : 0;
        }

        bool isNoteOnOrOff (const uint8_t* bytes, int numBytes) noexcept
        {
            // The mask drops the channel and the bit between on and off: 0x93 and 0x83 both give
            // 0x80.
            return numBytes > 0 && (bytes[0] & 0xe0) == 0x80;
        }
    }

    TimeStamp makeTimeStamp (const uint8_t* bytes, int numBytes, bool c1Mode) noexcept
    {
        TimeStamp stamp;

        if (isNoteOnOrOff (bytes, numBytes))
        {
            stamp.isNote = true;
            stamp.noteNumber = c1Mode ? c1Note : dataByte (bytes, numBytes, 1);
            stamp.velocity = dataByte (bytes, numBytes, 2);
        }

        return stamp;
    }
}
