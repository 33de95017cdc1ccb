#include "EventQueue.h"
#include "MidiBufferAppend.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#if defined(_MSC_VER)
#include <intrin.h>
#endif

namespace halvestra
{
    namespace
    {
        constexpr auto noPreviousNote = std::numeric_limits<int64_t>::min();

        bool isNoteOnOrOff (const uint8_t* bytes, int numBytes) noexcept
        {
            return numBytes > 0 && (bytes[0] & 0xe0) == 0x80;
        }

        int lowestSetBit (uint64_t bits) noexcept
        {
#if defined(_MSC_VER)
            unsigned long index = 0;
            _BitScanForward64 (&index, bits);
            return (int) index;
#else
            return __builtin_ctzll (bits);
#endif
        }

        // Arrival numbers wrap; events in flight together are never 2^31 arrivals apart.
        bool arrivedEarlier (uint32_t a, uint32_t b) noexcept
        {
            return (int32_t) (a - b) < 0;
        }

        struct DueLater
        {
            template <typename Event>
            bool operator() (const Event& a, const Event& b) const noexcept
            {
                if (a.due != b.due)
                    return a.due > b.due;

                return arrivedEarlier (b.arrival, a.arrival);
            }
        };

        void writeHandle (uint8_t* bytes, uint32_t handle) noexcept
        {
            bytes[0] = (uint8_t) handle;
            bytes[1] = (uint8_t) (handle >> 8);
            bytes[2] = (uint8_t) (handle >> 16);
        }

        uint32_t readHandle (const uint8_t* bytes) noexcept
        {
            return (uint32_t) bytes[0] | ((uint32_t) bytes[1] << 8) | ((uint32_t) bytes[2] << 16);
        }
    }

    EventQueue::EventQueue()
    {
        sysexPool.reserve (sysexPoolBytes, sysexPoolMessages);
        lastNoteDue.fill (noPreviousNote);
        farEvents.reserve (1024);
        setWindow (defaultWindowSamples);
    }

    void EventQueue::reserve (size_t numEvents)
    {
        entries.reserve (numEvents);

        // Every entry made now waits in the free list, so queueing takes from there.
        while (entries.size() < numEvents)
        {
            entries.push_back ({ freeEntries, 0, 0, {} });
            freeEntries = (uint32_t) entries.size() - 1;
        }
    }

    void EventQueue::setWindow (int64_t windowSamples)
    {
        windowLength = 64;

        while (windowLength < windowSamples)
            windowLength *= 2;

        slotTails.assign ((size_t) windowLength, none);
        occupiedSlots.assign ((size_t) windowLength / 64, 0);
    }

    //==============================================================================
    int64_t EventQueue::keepKeyOrder (const uint8_t* bytes, int numBytes, int64_t duePosition) noexcept
    {
        // A note-off cannot leave before its note-on, and a re-struck note is never cut by the
        // previous note's late note-off.
        const auto channel = bytes[0] & 0x0f;
        const auto key = numBytes > 1 ? (bytes[1] & 0x7f) : 0;
        auto& last = lastNoteDue[(size_t) (channel * 128 + key)];

        last = std::max (last, duePosition);
        return last;
    }

    void EventQueue::push (int64_t duePosition, const uint8_t* bytes, int numBytes)
    {
        if (isNoteOnOrOff (bytes, numBytes))
            duePosition = keepKeyOrder (bytes, numBytes, duePosition);

        // Only a caller outside the block cycle can ask for a position already written; such an
        // event leaves with the next block, as an overdue one.
        place (std::max (duePosition, windowStart), newEntry (bytes, numBytes));
        ++numQueued;
    }

    uint32_t EventQueue::newEntry (const uint8_t* bytes, int numBytes)
    {
        if (freeEntries == none)
            reserve (std::max<size_t> (2 * entries.size(), 1024)); // past the reserve: grow, never drop

        const auto index = freeEntries;
        auto& entry = entries[index];
        freeEntries = entry.next;
        entry.arrival = nextArrival++;

        if (numBytes <= 3)
        {
            entry.size = (uint8_t) std::max (0, numBytes);
            std::memcpy (entry.bytes, bytes, (size_t) entry.size);
        }
        else
        {
            storeLongMessage (entry, bytes, numBytes);
        }

        return index;
    }

    void EventQueue::storeLongMessage (Entry& entry, const uint8_t* bytes, int numBytes)
    {
        const auto handle = sysexPool.store (bytes, numBytes);

        if (handle >= 0)
        {
            entry.size = pooledBytes;
            writeHandle (entry.bytes, (uint32_t) handle);
            return;
        }

        // The pool is full: the message is still queued, at the cost of an allocation.
        uint32_t spill;

        if (freeSpills.empty())
        {
            spill = (uint32_t) spilled.size();
            spilled.emplace_back();
        }
        else
        {
            spill = freeSpills.back();
            freeSpills.pop_back();
        }

        spilled[spill].assign (bytes, bytes + numBytes);
        entry.size = spilledBytes;
        writeHandle (entry.bytes, spill);
    }

    void EventQueue::place (int64_t due, uint32_t entry)
    {
        if (due - windowStart < windowLength)
        {
            appendToSlot (due, entry);
            return;
        }

        farEvents.push_back ({ due, entries[entry].arrival, entry });
        std::push_heap (farEvents.begin(), farEvents.end(), DueLater {});
    }

    void EventQueue::appendToSlot (int64_t due, uint32_t entry) noexcept
    {
        const auto slot = (size_t) (due & (windowLength - 1));
        auto& tail = slotTails[slot];

        if (tail == none)
        {
            entries[entry].next = entry;
            occupiedSlots[slot / 64] |= uint64_t { 1 } << (slot % 64);
        }
        else
        {
            // The tail's next is the slot's first event: the list is a circle.
            entries[entry].next = entries[tail].next;
            entries[tail].next = entry;
        }

        tail = entry;
    }

    void EventQueue::bringInFarEvents()
    {
        // A far event's slot enters the window before any event can be queued there directly,
        // so arrival order within the slot holds.
        while (! farEvents.empty() && farEvents.front().due - windowStart < windowLength)
        {
            std::pop_heap (farEvents.begin(), farEvents.end(), DueLater {});
            appendToSlot (farEvents.back().due, farEvents.back().entry);
            farEvents.pop_back();
        }
    }

    //==============================================================================
    void EventQueue::writeDue (int64_t blockStart, int numSamples, juce::MidiBuffer& out)
    {
        const auto blockEnd = blockStart + numSamples;
        const auto appendAtEnd = out.isEmpty();

        while (windowStart < blockEnd)
        {
            const auto stop = std::min (blockEnd, windowStart + windowLength);
            writeSlots (windowStart, stop, blockStart, appendAtEnd, out);
            windowStart = stop;
            bringInFarEvents();
        }
    }

    void EventQueue::writeSlots (int64_t from, int64_t to, int64_t blockStart, bool appendAtEnd, juce::MidiBuffer& out)
    {
        for (auto position = from; position < to;)
        {
            const auto slot = (size_t) (position & (windowLength - 1));
            const auto bit = (int) (slot % 64);
            const auto span = std::min<int64_t> (64 - bit, to - position);
            auto bits = occupiedSlots[slot / 64] >> bit;

            if (span < 64)
                bits &= (uint64_t { 1 } << span) - 1;

            for (; bits != 0; bits &= bits - 1)
                writeSlot (position + lowestSetBit (bits), blockStart, appendAtEnd, out);

            position += span;
        }
    }

    void EventQueue::writeSlot (int64_t position, int64_t blockStart, bool appendAtEnd, juce::MidiBuffer& out)
    {
        const auto slot = (size_t) (position & (windowLength - 1));
        const auto tail = slotTails[slot];
        const auto offset = (int) std::max<int64_t> (0, position - blockStart);

        for (auto entry = entries[tail].next;;)
        {
            const auto next = entries[entry].next;
            write (entries[entry], offset, appendAtEnd, out);
            release (entry);

            if (entry == tail)
                break;

            entry = next;
        }

        slotTails[slot] = none;
        occupiedSlots[slot / 64] &= ~(uint64_t { 1 } << (slot % 64));
    }

    void EventQueue::write (const Entry& entry, int offset, bool appendAtEnd, juce::MidiBuffer& out)
    {
        const uint8_t* data = entry.bytes;
        int size = entry.size;

        if (entry.size == pooledBytes)
        {
            const auto handle = (int) readHandle (entry.bytes);
            data = sysexPool.getData (handle);
            size = sysexPool.getSize (handle);
        }
        else if (entry.size == spilledBytes)
        {
            const auto& bytes = spilled[readHandle (entry.bytes)];
            data = bytes.data();
            size = (int) bytes.size();
        }

        if (appendAtEnd)
            appendInOrder (out, data, size, offset);
        else
            out.addEvent (data, size, offset);
    }

    void EventQueue::release (uint32_t index) noexcept
    {
        auto& entry = entries[index];

        if (entry.size == pooledBytes)
            sysexPool.release ((int) readHandle (entry.bytes));
        else if (entry.size == spilledBytes)
            freeSpills.push_back (readHandle (entry.bytes));

        entry.next = freeEntries;
        freeEntries = index;
        --numQueued;
    }

    //==============================================================================
    std::vector<EventQueue::FarEvent> EventQueue::takeEverything()
    {
        auto everything = farEvents;
        everything.reserve (numQueued);

        for (size_t slot = 0; slot < slotTails.size(); ++slot)
        {
            const auto tail = slotTails[slot];

            if (tail == none)
                continue;

            // The window's slots stand for positions windowStart ... windowStart + windowLength - 1.
            const auto due = windowStart + (int64_t) ((slot - (size_t) windowStart) & (size_t) (windowLength - 1));

            for (auto entry = entries[tail].next;; entry = entries[entry].next)
            {
                everything.push_back ({ due, entries[entry].arrival, entry });

                if (entry == tail)
                    break;
            }
        }

        farEvents.clear();
        return everything;
    }

    void EventQueue::moveOntoNewClock (int64_t oldClock, double rateRatio, int64_t windowSamples)
    {
        const auto onNewClock = [rateRatio, oldClock] (int64_t position) -> int64_t
        {
            if (position <= oldClock)
                return position == noPreviousNote ? noPreviousNote : 0;

            return std::max<int64_t> (0, (int64_t) std::llround ((double) (position - oldClock) * rateRatio));
        };

        auto everything = takeEverything();

        for (auto& event : everything)
            event.due = onNewClock (event.due);

        for (auto& last : lastNoteDue)
            last = onNewClock (last);

        std::sort (everything.begin(), everything.end(),
                   [] (const auto& a, const auto& b) { return DueLater {}(b, a); });

        windowStart = 0;
        setWindow (windowSamples);

        for (const auto& event : everything)
            place (event.due, event.entry);
    }
}
