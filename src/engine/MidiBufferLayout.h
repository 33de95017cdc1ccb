#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

/** How the framework's MIDI buffer lays out its events, one after another: the event's sample
    offset in the block (32 bits), its size in bytes (16 bits), then its bytes. A block's output is
    staged in this layout, so that it reaches the host's buffer in one copy; this is the one place
    that writes or reads it, and a test holds it against the framework's own buffer. */
namespace halvestra::midiBufferLayout
{
    constexpr size_t headerBytes = sizeof (int32_t) + sizeof (uint16_t);

    /** The bytes an event of `size` bytes takes. */
    constexpr size_t bytesFor (size_t size) noexcept
    {
        return headerBytes + size;
    }

    /** Writes an event at `destination`, which has room for bytesFor (size); returns the bytes written. */
    inline size_t write (uint8_t* destination, int32_t sampleOffset, const uint8_t* bytes, size_t size) noexcept
    {
        const auto size16 = (uint16_t) size;
        std::memcpy (destination, &sampleOffset, sizeof (sampleOffset));
        std::memcpy (destination + sizeof (sampleOffset), &size16, sizeof (size16));

        // Most events are three bytes or fewer: a loop of that length costs less than a call.
        if (size <= 3)
        {
            for (size_t i = 0; i < size; ++i)
                destination[headerBytes + i] = bytes[i];
        }
        else
        {
            std::memcpy (destination + headerBytes, bytes, size);
        }

        return bytesFor (size);
    }

    /** Calls visit (sampleOffset, bytes, size) for each event of a run in the layout. */
    template <typename Visit>
    void forEachEvent (const uint8_t* data, size_t numBytes, Visit&& visit)
    {
        for (size_t at = 0; at + headerBytes <= numBytes;)
        {
            int32_t sampleOffset;
            uint16_t size;
            std::memcpy (&sampleOffset, data + at, sizeof (sampleOffset));
            std::memcpy (&size, data + at + sizeof (sampleOffset), sizeof (size));
            visit (sampleOffset, data + at + headerBytes, (size_t) size);
            at += bytesFor (size);
        }
    }
}
