#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace halvestra
{
    /** Byte storage for long system-exclusive messages, reserved before processing so
        that queueing them does not allocate on the audio thread. Messages are stored
        one after another in a ring and their space comes back in arrival order. */
    class SysexPool
    {
    public:
        void reserve (size_t numBytes, size_t numMessages);

        /** A handle to a copy of the bytes, or -1 when the pool has no room. */
        int store (const uint8_t* data, int size) noexcept;
        const uint8_t* getData (int handle) const noexcept { return bytes.data() + entries[(size_t) handle].offset; }
        int getSize (int handle) const noexcept { return (int) entries[(size_t) handle].size; }
        void release (int handle) noexcept;
        size_t getNumStored() const noexcept { return numLive; }

    private:
        struct Entry
        {
            size_t offset = 0;
            size_t size = 0;
            bool live = false;
        };

        std::vector<uint8_t> bytes;
        std::vector<Entry> entries;
        size_t firstEntry = 0, numEntries = 0, numLive = 0;
        size_t writePosition = 0;
    };
}
