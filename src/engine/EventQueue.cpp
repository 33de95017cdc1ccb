/*
 * Holds MIDI events until their due sample and hands them out block by block in leaving order.
 * Near events sit in circular lists hung on a ring of eight-sample slots, later ones in a heap,
 * and both refer to an event by its index in the entry store. writeDue drives the output: it
 * empties the slots a block covers, moves the window forward and then pulls in heap events that
 * now fit. Setting the window wipes the slot lists, so a clock change first collects the waiting
 * events and places them again afterwards.
 */
#include "EventQueue.h"
#include "SetBits.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace halvestra
{
    namespace
    {
        // Lies below any real due position, so the maximum taken in keepKeyOrder leaves the first
        // note of a key where it is.
        constexpr auto noPreviousNote = std::numeric_limits<int64_t>::min();

        // Arrival numbers wrap; events in flight together are never 2^31 arrivals apart.
        bool arrivedEarlier (uint32_t a, uint32_t b) noexcept
        {
            // The unsigned difference read as signed survives the wrap: for a = 0xffffffff and b =
            // 1 it is -2, so a counts as earlier.
            return (int32_t) (a - b) < 0;
        }

        // The standard heap functions keep the greatest element in front, so ordering by "later"
        // puts the event that leaves first there.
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

        // Stores the low 24 bits, lowest byte first, because an entry has only three bytes:
        // 0x012345 becomes 45, 23, 01. A handle must stay below 2^24 to be read back whole.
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

        // Writes the whole reserve once, keeping what the vector holds: memory reserved but never
        // written costs a page fault when the audio thread first reaches it.
        template <typename Vector>
        void reserveTouched (Vector& vector, size_t numElements)
        {
            if (vector.capacity() >= numElements)
                return;

            const auto used = vector.size();
            vector.reserve (numElements);
            // Growing the size is what writes the new elements; shrinking it again keeps the
            // capacity.
            vector.resize (numElements);
            vector.resize (used);
        }
    }

    EventQueue::EventQueue()
    {
        sysexPool.reserve (sysexPoolBytes, sysexPoolMessages);
        lastNoteDue.fill (noPreviousNote);
        setWindow (defaultWindowSamples);
    }

    void EventQueue::reserve (size_t numEvents)
    {
        // Half as much again, so that taking entries in turn seldom meets one still waiting.
        const auto wanted = numEvents + numEvents / 2;

        // This matches the two-thirds limit in newEntry: 8192 events give 12288 entries, and the
        // 8192nd event tests 3 * 8192 > 2 * 12288, which is still false, so grow() is first called
        // for the 8193rd.
        if (entries.size() < wanted)
            entries.resize (wanted, { none, 0, {}, 0 });

        reserveTouched (farEvents, numEvents);

        if (slotOrder.size() < numEvents)
            slotOrder.resize (numEvents);

        outgoing.reserve (outgoingBytesFor (numEvents));
    }

    // Resizing may move the entries, but the slot lists and the heap hold indices, so their links
    // stay valid. A reference to an entry must not be held across this call.
    void EventQueue::grow()
    {
        // Past the reserve the queue grows rather than drop an event.
        entries.resize (std::max<size_t> (2 * entries.size(), 1024), { none, 0, {}, 0 });
    }

    // The slot count doubles from 64, so it stays a power of two, which slotMask needs, and fills
    // whole 64-bit words of occupiedSlots. A window of 131072 samples gives 16384 slots. The lists
    // are emptied without releasing their entries, so waiting events must have been taken out
    // before.
    void EventQueue::setWindow (int64_t windowSamples)
    {
        size_t numSlots = 64;

        while ((int64_t) numSlots * samplesPerSlot < windowSamples)
            numSlots *= 2;

        windowLength = (int64_t) numSlots * samplesPerSlot;
        slotMask = numSlots - 1;
        slotTails.assign (numSlots, none);
        occupiedSlots.assign (numSlots / 64, 0);
    }

    //==============================================================================
    void EventQueue::storeLongMessage (Entry& entry, const uint8_t* bytes, int numBytes)
    {
        const auto handle = sysexPool.store (bytes, numBytes);

        if (handle >= 0)
        {
            // The size bits stay 0 here, since two bits cannot hold a long size; stageOutgoing
            // asks the storage for it.
            entry.layout = (uint8_t) (inUseBit | (pooled << 2));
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
            // A freed spill index is used again before the list grows, so a spill's index stays
            // fixed while its message waits.
            spill = freeSpills.back();
            freeSpills.pop_back();
        }

        spilled[spill].assign (bytes, bytes + numBytes);
        entry.layout = (uint8_t) (inUseBit | (spilledOut << 2));
        writeHandle (entry.bytes, spill);
    }

    void EventQueue::pushFar (int64_t due, uint32_t entry)
    {
        farEvents.push_back ({ due, entries[entry].arrival, entry });
        std::push_heap (farEvents.begin(), farEvents.end(), DueLater {});
    }

    HALVESTRA_FORCE_INLINE void EventQueue::bringInFarEvents()
    {
        if (farEvents.empty())
            return;

        // A far event's slot enters the window before any event can be queued there directly,
        // so arrival order within the slot holds.
        while (! farEvents.empty() && farEvents.front().due < windowEnd())
        {
            // pop_heap only moves the earliest event to the back, where it is read before pop_back
            // removes it.
            std::pop_heap (farEvents.begin(), farEvents.end(), DueLater {});
            appendToSlot (farEvents.back().due, farEvents.back().entry);
            farEvents.pop_back();
        }
    }

    //==============================================================================
    const StagedOutput& EventQueue::writeDue (int64_t blockStart, int numSamples)
    {
        const auto blockEnd = blockStart + numSamples;
        outgoing.clear();

        // A block that reaches past the window's end takes several passes. The far events must
        // come in after windowStart has moved, as that is what makes room for them, and before the
        // next pass writes their slots.
        while (windowStart < blockEnd)
        {
            const auto stop = std::min (blockEnd, windowEnd());
            writeSlots (windowStart & ~(samplesPerSlot - 1), stop, blockStart);
            windowStart = stop;
            bringInFarEvents();
        }

        return outgoing;
    }

    void EventQueue::writeSlots (int64_t firstSlotPosition, int64_t end, int64_t blockStart)
    {
        // Counts the slots touched, partial ones included: for firstSlotPosition 96 and end 110,
        // (109 - 96) >> 3 is 1, so two slots, 96 to 103 and 104 to 111.
        const auto numSlots = ((end - 1 - firstSlotPosition) >> slotShift) + 1;

        for (int64_t done = 0; done < numSlots;)
        {
            const auto slot = (size_t) ((firstSlotPosition >> slotShift) + done) & slotMask;
            const auto bit = (int) (slot % 64);
            // One step stays within a single word of the bit set, so slot + k below needs no
            // wrapping; the mask wraps the next step's slot instead.
            const auto span = std::min<int64_t> (64 - bit, numSlots - done);
            auto bits = occupiedSlots[slot / 64] >> bit;

            // A shift by 64 would be undefined, so a full word is left unmasked.
            if (span < 64)
                bits &= (uint64_t { 1 } << span) - 1;

            for (; bits != 0; bits &= bits - 1)
            {
                const auto k = lowestSetBit (bits);
                writeSlot (slot + (size_t) k, firstSlotPosition + (done + k) * samplesPerSlot, end, blockStart);
            }

            done += span;
        }
    }

    HALVESTRA_FORCE_INLINE void EventQueue::writeSlot (size_t slot, int64_t slotPosition, int64_t end,
                                                       int64_t blockStart)
    {
        const auto tail = slotTails[slot];
        // With end 110 and a slot at 104 this is 6: samples 0 to 5 leave and samples 6 and 7 stay
        // for a later block.
        const auto dueBefore = end - slotPosition; // an event leaves now if its sample in the slot is below this
        const auto offsetOf = [slotPosition, blockStart] (const Entry& e)
        { return (int32_t) std::max<int64_t> (0, slotPosition + e.sampleInSlot() - blockStart); };

        // Most slots hold one event.
        if (entries[tail].next == tail)
        {
            if (entries[tail].sampleInSlot() >= dueBefore)
                return;

            // The bytes must be staged before release gives their storage back.
            stageOutgoing (entries[tail], offsetOf (entries[tail]));
            release (tail);
            slotTails[slot] = none;
            occupiedSlots[slot / 64] &= ~(uint64_t { 1 } << (slot % 64));
            return;
        }

        // Order the slot's events by their sample; within a sample they stay in arrival order.
        std::array<uint32_t, samplesPerSlot + 1> starts {};
        uint32_t numInSlot = 0;

        for (auto entry = entries[tail].next;; entry = entries[entry].next)
        {
            // Counting one place further up makes the running sum below yield each sample's first
            // index. For samples 5, 2, 5 in arrival order, sample 2 starts at 0 and sample 5 at 1,
            // so the two fives take places 1 and 2 in the order they came.
            ++starts[(size_t) entries[entry].sampleInSlot() + 1];
            ++numInSlot;

            if (entry == tail)
                break;
        }

        if (slotOrder.size() < numInSlot)
            slotOrder.resize (2 * numInSlot);

        for (size_t i = 1; i < starts.size(); ++i)
            starts[i] += starts[i - 1];

        for (auto entry = entries[tail].next;; entry = entries[entry].next)
        {
            slotOrder[starts[(size_t) entries[entry].sampleInSlot()]++] = entry;

            if (entry == tail)
                break;
        }

        // The events that stay (due at or after `end`) form the slot's list again, in order.
        auto newTail = none;

        for (uint32_t i = 0; i < numInSlot; ++i)
        {
            // Reading from slotOrder rather than along the list lets the loop relink and release
            // entries as it goes.
            const auto entry = slotOrder[i];

            if (entries[entry].sampleInSlot() < dueBefore)
            {
                stageOutgoing (entries[entry], offsetOf (entries[entry]));
                release (entry);
            }
            else if (newTail == none)
            {
                entries[entry].next = entry;
                newTail = entry;
            }
            else
            {
                // The new tail takes over the link to the first event, which keeps the list a
                // circle. Events at the same sample are still in arrival order, so later arrivals
                // can simply be appended.
                entries[entry].next = entries[newTail].next;
                entries[newTail].next = entry;
                newTail = entry;
            }
        }

        slotTails[slot] = newTail;

        if (newTail == none)
            occupiedSlots[slot / 64] &= ~(uint64_t { 1 } << (slot % 64));
    }

    HALVESTRA_FORCE_INLINE void EventQueue::stageOutgoing (const Entry& entry, int32_t offset)
    {
        const uint8_t* data = entry.bytes;
        auto size = (size_t) entry.size();

        if (entry.storage() == pooled)
        {
            const auto handle = (int) readHandle (entry.bytes);
            data = sysexPool.getData (handle);
            size = (size_t) sysexPool.getSize (handle);
        }
        else if (entry.storage() == spilledOut)
        {
            const auto& bytes = spilled[readHandle (entry.bytes)];
            data = bytes.data();
            size = bytes.size();
        }

        outgoing.add (offset, data, size);
    }

    HALVESTRA_FORCE_INLINE void EventQueue::release (uint32_t index) noexcept
    {
        auto& entry = entries[index];

        if (entry.storage() == pooled)
            sysexPool.release ((int) readHandle (entry.bytes));
        else if (entry.storage() == spilledOut)
            freeSpills.push_back (readHandle (entry.bytes));

        // Clearing the in-use bit lets newEntry hand this entry out again.
        entry.layout = 0;
        --numQueued;
    }

    //==============================================================================
    std::vector<EventQueue::FarEvent> EventQueue::takeEverything()
    {
        auto everything = farEvents;
        everything.reserve (numQueued);

        // Left unmasked on purpose: the unsigned subtraction below may wrap, and masking the
        // difference still gives the distance around the ring.
        const auto firstSlot = (size_t) (windowStart >> slotShift);
        const auto firstPosition = windowStart & ~(samplesPerSlot - 1);

        // Only the occupied slots: a preparation with little in flight need not read the whole window.
        forEachSetBit (
            occupiedSlots,
            [&] (int occupied)
            {
                const auto slot = (size_t) occupied;
                const auto tail = slotTails[slot];

                // The window's slots stand for the positions from the slot that holds windowStart on.
                const auto position = firstPosition + (int64_t) ((slot - firstSlot) & slotMask) * samplesPerSlot;

                for (auto entry = entries[tail].next;; entry = entries[entry].next)
                {
                    everything.push_back ({ position + entries[entry].sampleInSlot(), entries[entry].arrival, entry });

                    if (entry == tail)
                        break;
                }
            });

        farEvents.clear();
        return everything;
    }

    void EventQueue::moveOntoNewClock (int64_t oldClock, double rateRatio, int64_t windowSamples)
    {
        const auto onNewClock = [rateRatio, oldClock] (int64_t position) -> int64_t
        {
            // This also catches the marker for no previous note, which must stay as it is and not
            // enter the subtraction below.
            if (position <= oldClock)
                return position == noPreviousNote ? noPreviousNote : 0;

            // With oldClock 1000 and a rate ratio of 2, an event due at 1300 moves to 600, the
            // same time ahead as before.
            return std::max<int64_t> (0, (int64_t) std::llround ((double) (position - oldClock) * rateRatio));
        };

        // This must come before windowStart and the slots are reset, because an event's position
        // is worked out from them.
        auto everything = takeEverything();

        for (auto& event : everything)
            event.due = onNewClock (event.due);

        for (auto& last : lastNoteDue)
            last = onNewClock (last);

        // Rounding can bring different positions together: at ratio 0.5, events 1 and 2 samples
        // ahead both land on 1. Sorting by due position and then arrival puts such ties in arrival
        // order before they are appended to the slots.
        std::sort (everything.begin(), everything.end(),
                   [] (const auto& a, const auto& b) { return DueLater {}(b, a); });

        windowStart = 0;
        setWindow (windowSamples);

        // place is used instead of push, since the events already have entries and are still
        // included in numQueued.
        for (const auto& event : everything)
            place (event.due, event.entry);
    }
}
