#pragma once

#include "MidiBufferLayout.h"
#include "model/ForceInline.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace halvestra
{
    /** A block's outgoing events, staged in the framework's MIDI buffer layout in the order they
        leave, so that they reach the host's buffer in one copy. */
    class StagedOutput
    {
    public:
        StagedOutput() = default;
        StagedOutput (const StagedOutput&) = delete;
        StagedOutput& operator= (const StagedOutput&) = delete;

        /** Makes room for this many bytes of events (see midiBufferLayout::bytesFor). */
        void reserve (size_t numBytesToHold)
        {
            if (buffer.size() < numBytesToHold)
                buffer.resize (numBytesToHold);
        }

        void clear() noexcept { numBytes = 0; }

        HALVESTRA_FORCE_INLINE void add (int32_t sampleOffset, const uint8_t* bytes, size_t size)
        {
            const auto needed = numBytes + midiBufferLayout::bytesFor (size);

            // Past the reserve the staging grows rather than drop an event.
            if (needed > buffer.size())
                buffer.resize (std::max (needed, 2 * buffer.size()));

            numBytes += midiBufferLayout::write (buffer.data() + numBytes, sampleOffset, bytes, size);
        }

        const uint8_t* data() const noexcept { return buffer.data(); }
        size_t size() const noexcept { return numBytes; }
        bool isEmpty() const noexcept { return numBytes == 0; }

    private:
        std::vector<uint8_t> buffer;
        size_t numBytes = 0;
    };
}
