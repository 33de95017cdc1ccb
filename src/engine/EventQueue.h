#pragma once

#include "StagedOutput.h"
#include "SysexPool.h"
#include "model/ForceInline.h"
#include "model/TimeStamp.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

namespace halvestra
{
    /** The events waiting for their due sample, and the rules of their order: they leave by due
        position, events due at the same sample in the order they arrived, and a note event never
        before an earlier note event of its channel and key. Nothing is ever dropped.

        A timing wheel: a window of slots, eight samples each, that starts at the first position not
        yet written. A slot keeps its events in arrival order; writing a slot out orders them by
        their sample within it (a counting sort over eight values), so queueing and writing an event
        take constant time. Eight-sample slots keep the wheel small enough to stay in the cache.
        Events due beyond the window (a beat at a very slow tempo) wait in a heap and move into
        their slots as the window reaches them. An event of up to three bytes is kept in place;
        longer ones keep their bytes in a pool.

        Audio thread only. After reserve() nothing allocates until more events are in flight than
        were reserved for; then the queue grows rather than drop an event. */
    class EventQueue
    {
    public:
        EventQueue();
        EventQueue (const EventQueue&) = delete;
        EventQueue& operator= (const EventQueue&) = delete;

        /** Makes room for this many events in flight, however they spread: all of them waiting
            beyond the window (a beat at a very slow tempo), all on one due position, or all
            leaving in one block. The room is written once here, so that no block pays for
            reaching memory for the first time. */
        void reserve (size_t numEvents);

        /** Queues an event's bytes at its due position; a note event leaves no earlier than the
            last note event queued for its channel and key. */
        HALVESTRA_FORCE_INLINE void push (int64_t duePosition, const uint8_t* bytes, int numBytes)
        {
            if (isNoteOnOrOff (bytes, numBytes))
                duePosition = keepKeyOrder (bytes, numBytes, duePosition);

            // Only a caller outside the block cycle can ask for a position already written; such
            // an event leaves with the next block, as an overdue one.
            place (std::max (duePosition, windowStart), newEntry (bytes, numBytes));
            ++numQueued;
        }

        /** Stages every event due before blockStart + numSamples, at its offset in the block (an
            overdue one at 0), in leaving order. What it returns holds until the next call. */
        const StagedOutput& writeDue (int64_t blockStart, int numSamples);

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

        /** The bytes a block's output takes when this many events leave in it: short ones kept in
            place, long ones no longer than the pool holds. */
        static constexpr size_t outgoingBytesFor (size_t numEvents) noexcept
        {
            return numEvents * midiBufferLayout::bytesFor (3) + sysexPoolBytes;
        }

    private:
        static constexpr uint32_t none = 0xffffffff;
        static constexpr uint8_t inUseBit = 0x80;
        static constexpr int slotShift = 3;
        static constexpr int64_t samplesPerSlot = int64_t { 1 } << slotShift;

        // How an entry holds its bytes: in place, in the pool, or (the pool being full) spilled.
        enum Storage : uint8_t
        {
            inPlace,
            pooled,
            spilledOut
        };

        struct Entry
        {
            uint32_t next;    // the next event of its slot
            uint32_t arrival; // counts events as they come, for ties after a clock change
            uint8_t bytes[3]; // the message, or the handle of its bytes elsewhere
            uint8_t layout;   // size (2 bits), storage (2 bits), sample within the slot (3 bits), in use (1 bit)

            bool inUse() const noexcept { return (layout & inUseBit) != 0; }
            int size() const noexcept { return layout & 3; }
            Storage storage() const noexcept { return (Storage) ((layout >> 2) & 3); }
            int sampleInSlot() const noexcept { return (layout >> 4) & 7; }
        };

        struct FarEvent
        {
            int64_t due;
            uint32_t arrival;
            uint32_t entry;
        };

        // Positions from the window's first slot on; the slot that holds windowStart may reach back.
        int64_t windowEnd() const noexcept { return (windowStart & ~(samplesPerSlot - 1)) + windowLength; }

        HALVESTRA_FORCE_INLINE int64_t keepKeyOrder (const uint8_t* bytes, int numBytes, int64_t duePosition) noexcept
        {
            // A note-off cannot leave before its note-on, and a re-struck note is never cut by the
            // previous note's late note-off.
            const auto channel = bytes[0] & 0x0f;
            const auto key = numBytes > 1 ? (bytes[1] & 0x7f) : 0;
            auto& last = lastNoteDue[(size_t) (channel * 128 + key)];

            last = std::max (last, duePosition);
            return last;
        }

        HALVESTRA_FORCE_INLINE uint32_t newEntry (const uint8_t* bytes, int numBytes)
        {
            // Entries are taken in turn around a ring, so events that arrive together lie together
            // in memory, and so do those that leave together; an entry still waiting is passed over.
            if (3 * (numQueued + 1) > 2 * entries.size())
                grow();

            while (entries[nextEntry].inUse())
                nextEntry = nextEntry + 1 < entries.size() ? nextEntry + 1 : 0;

            const auto index = (uint32_t) nextEntry;
            nextEntry = nextEntry + 1 < entries.size() ? nextEntry + 1 : 0;

            auto& entry = entries[index];
            entry.arrival = nextArrival++;

            if (numBytes > 3)
            {
                storeLongMessage (entry, bytes, numBytes);
                return index;
            }

            entry.layout = (uint8_t) (inUseBit | std::max (0, numBytes));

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

        HALVESTRA_FORCE_INLINE void place (int64_t due, uint32_t entry)
        {
            if (due < windowEnd())
                appendToSlot (due, entry);
            else
                pushFar (due, entry);
        }

        HALVESTRA_FORCE_INLINE void appendToSlot (int64_t due, uint32_t entry) noexcept
        {
            const auto slot = (size_t) ((due >> slotShift) & (int64_t) slotMask);
            auto& tail = slotTails[slot];
            auto& e = entries[entry];
            e.layout = (uint8_t) ((e.layout & (inUseBit | 0x0f)) | ((due & (samplesPerSlot - 1)) << 4));

            if (tail == none)
            {
                e.next = entry;
                occupiedSlots[slot / 64] |= uint64_t { 1 } << (slot % 64);
            }
            else
            {
                // The tail's next is the slot's first event: the list is a circle.
                e.next = entries[tail].next;
                entries[tail].next = entry;
            }

            tail = entry;
        }

        void grow();
        void storeLongMessage (Entry& entry, const uint8_t* bytes, int numBytes);
        void pushFar (int64_t due, uint32_t entry);
        void bringInFarEvents();
        void writeSlots (int64_t firstSlotPosition, int64_t end, int64_t blockStart);
        void writeSlot (size_t slot, int64_t slotPosition, int64_t end, int64_t blockStart);
        void stageOutgoing (const Entry& entry, int32_t offset);
        void release (uint32_t entry) noexcept;
        void setWindow (int64_t windowSamples);
        std::vector<FarEvent> takeEverything();

        std::vector<Entry> entries;
        size_t nextEntry = 0;
        size_t numQueued = 0;
        uint32_t nextArrival = 0;

        // The window: each slot holds the last event of a circular list, or `none`.
        std::vector<uint32_t> slotTails;
        std::vector<uint64_t> occupiedSlots;
        size_t slotMask = 0;
        int64_t windowStart = 0;
        int64_t windowLength = 0;

        // Scratch for ordering one slot's events by their sample.
        std::vector<uint32_t> slotOrder;

        std::vector<FarEvent> farEvents; // a min-heap by due position, then arrival
        SysexPool sysexPool;
        std::vector<std::vector<uint8_t>> spilled;
        std::vector<uint32_t> freeSpills;

        StagedOutput outgoing;

        std::array<int64_t, 16 * 128> lastNoteDue {};
    };
}
