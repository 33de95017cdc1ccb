#pragma once

#include "SysexPool.h"
#include "model/TimeStamp.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

namespace halvestra
{
    /** The events waiting for their due sample, and the rules of their order: they leave by due
        position, events due at the same sample in the order they arrived, and a note event never
        before an earlier note event of its channel and key. Nothing is ever dropped.

        A timing wheel: one slot per sample of a window that starts at the first position not yet
        written. A slot holds its events in arrival order, so queueing and writing an event take
        constant time and nothing is ever sorted. Events due beyond the window (a beat at a very
        slow tempo) wait in a heap and move into their slots as the window reaches them. An event of
        up to three bytes is kept in place; longer ones keep their bytes in a pool.

        Audio thread only. After reserve() nothing allocates until more events are in flight than
        were reserved for; then the queue grows rather than drop an event. */
    class EventQueue
    {
    public:
        EventQueue();

        /** Makes room for this many events in flight. */
        void reserve (size_t numEvents);

        /** Queues an event's bytes at its due position; a note event leaves no earlier than the
            last note event queued for its channel and key. */
        forcedinline void push (int64_t duePosition, const uint8_t* bytes, int numBytes)
        {
            if (isNoteOnOrOff (bytes, numBytes))
                duePosition = keepKeyOrder (bytes, numBytes, duePosition);

            // Only a caller outside the block cycle can ask for a position already written; such
            // an event leaves with the next block, as an overdue one.
            duePosition = std::max (duePosition, windowStart);
            const auto entry = newEntry (bytes, numBytes);

            if (duePosition - windowStart < windowLength)
                appendToSlot (duePosition, entry);
            else
                pushFar (duePosition, entry);

            ++numQueued;
        }

        /** Writes every event due before blockStart + numSamples into `out`, at its offset in the
            block (an overdue one at 0), in leaving order. */
        void writeDue (int64_t blockStart, int numSamples, juce::MidiBuffer& out);

        /** Puts every position on a new clock that starts at 0 where the old one stood at
            `oldClock`, and runs `rateRatio` times as fast: waiting events keep the time they had
            left (an overdue one becomes due at once). The window becomes at least `windowSamples`
            long. Not for the audio thread: it may allocate. */
        void moveOntoNewClock (int64_t oldClock, double rateRatio, int64_t windowSamples);

        size_t size() const noexcept { return numQueued; }
        size_t capacity() const noexcept { return entries.capacity(); }

        static constexpr size_t sysexPoolBytes = 1 << 16;
        static constexpr size_t sysexPoolMessages = 1024;
        static constexpr int64_t defaultWindowSamples = 1 << 17;

    private:
        static constexpr uint32_t none = 0xffffffff;
        static constexpr uint8_t pooledBytes = 0xfe;  // the bytes are in the pool; the handle is in `bytes`
        static constexpr uint8_t spilledBytes = 0xff; // the pool was full; the bytes are in `spilled`

        struct Entry
        {
            uint32_t next;    // the next event of its slot, or of the free list
            uint32_t arrival; // counts events as they come, for ties after a clock change
            uint8_t size;     // 0 to 3, or one of the markers above
            uint8_t bytes[3];
        };

        struct FarEvent
        {
            int64_t due;
            uint32_t arrival;
            uint32_t entry;
        };

        forcedinline int64_t keepKeyOrder (const uint8_t* bytes, int numBytes, int64_t duePosition) noexcept
        {
            // A note-off cannot leave before its note-on, and a re-struck note is never cut by the
            // previous note's late note-off.
            const auto channel = bytes[0] & 0x0f;
            const auto key = numBytes > 1 ? (bytes[1] & 0x7f) : 0;
            auto& last = lastNoteDue[(size_t) (channel * 128 + key)];

            last = std::max (last, duePosition);
            return last;
        }

        forcedinline uint32_t newEntry (const uint8_t* bytes, int numBytes)
        {
            if (freeEntries == none)
                grow();

            const auto index = freeEntries;
            auto& entry = entries[index];
            freeEntries = entry.next;
            entry.arrival = nextArrival++;

            if (numBytes > 3)
            {
                storeLongMessage (entry, bytes, numBytes);
                return index;
            }

            entry.size = (uint8_t) std::max (0, numBytes);

            switch (numBytes)
            {
                case 3:
                    entry.bytes[2] = bytes[2];
                    [[fallthrough]];
                case 2:
                    entry.bytes[1] = bytes[1];
                    [[fallthrough]];
                case 1:
                    entry.bytes[0] = bytes[0];
                    break;
                default:
                    break;
            }

            return index;
        }

        forcedinline void appendToSlot (int64_t due, uint32_t entry) noexcept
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

        void grow();
        void storeLongMessage (Entry& entry, const uint8_t* bytes, int numBytes);
        void pushFar (int64_t due, uint32_t entry);
        void place (int64_t due, uint32_t entry);
        void bringInFarEvents();
        void writeSlots (int64_t from, int64_t to, int64_t blockStart);
        void writeSlot (int64_t position, int64_t blockStart);
        void stageOutgoing (const Entry& entry, int32_t offset);
        void copyOutgoingInto (juce::MidiBuffer& out);
        void release (uint32_t entry) noexcept;
        void setWindow (int64_t windowSamples);
        std::vector<FarEvent> takeEverything();

        std::vector<Entry> entries;
        uint32_t freeEntries = none;
        size_t numQueued = 0;
        uint32_t nextArrival = 0;

        // The window: each slot holds the last event of a circular list, or `none`.
        std::vector<uint32_t> slotTails;
        std::vector<uint64_t> occupiedSlots;
        int64_t windowStart = 0;
        int64_t windowLength = 0;

        std::vector<FarEvent> farEvents; // a min-heap by due position, then arrival
        SysexPool sysexPool;
        std::vector<std::vector<uint8_t>> spilled;

        // What a block writes, laid out as a MidiBuffer holds it, so it goes out in one copy.
        std::vector<uint8_t> outgoing;
        size_t outgoingBytes = 0;
        std::vector<uint32_t> freeSpills;
        std::array<int64_t, 16 * 128> lastNoteDue {};

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EventQueue)
    };
}
