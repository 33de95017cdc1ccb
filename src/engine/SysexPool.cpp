#include "SysexPool.h"

#include <cassert>

#include <cstring>

namespace halvestra
{
    void SysexPool::reserve (size_t numBytes, size_t numMessages)
    {
        if (bytes.size() < numBytes)
            bytes.resize (numBytes);

        if (entries.size() < numMessages)
        {
            // Only while nothing is stored: handles are positions in the entry ring.
            assert (numEntries == 0);
            entries.resize (numMessages);
        }
    }

    int SysexPool::store (const uint8_t* data, int size) noexcept
    {
        const auto length = (size_t) size;

        if (numEntries == entries.size() || length == 0 || length >= bytes.size())
            return -1;

        if (numEntries == 0)
            writePosition = 0;

        const auto oldest = numEntries > 0 ? entries[firstEntry].offset : 0;
        auto offset = writePosition;

        if (numEntries > 0 && writePosition < oldest)
        {
            if (writePosition + length >= oldest)
                return -1;
        }
        else if (writePosition + length > bytes.size())
        {
            // No room before the end: start again at the front, before the oldest message.
            if (numEntries > 0 && length >= oldest)
                return -1;

            offset = 0;
        }

        const auto handle = (firstEntry + numEntries) % entries.size();
        entries[handle] = { offset, length, true };
        std::memcpy (bytes.data() + offset, data, length);
        writePosition = offset + length;
        ++numEntries;
        ++numLive;
        return (int) handle;
    }

    void SysexPool::release (int handle) noexcept
    {
        entries[(size_t) handle].live = false;
        --numLive;

        // Space comes back in arrival order, once every older message has left too.
        while (numEntries > 0 && ! entries[firstEntry].live)
        {
            firstEntry = (firstEntry + 1) % entries.size();
            --numEntries;
        }
    }
}
