#include "EventQueue.h"
#include "MidiBufferAppend.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace halvestra
{
    namespace
    {
        constexpr int slotBits = 24;
        constexpr uint64_t slotMask = (uint64_t { 1 } << slotBits) - 1;
        constexpr auto noPreviousNote = std::numeric_limits<int64_t>::min();

        // Min-heap order: the earliest due position first, then arrival order.
        struct DueLater
        {
            template <typename Key>
            bool operator() (const Key& a, const Key& b) const noexcept
            {
                if (a.samplePosition != b.samplePosition)
                    return a.samplePosition > b.samplePosition;

                return a.arrivalAndSlot > b.arrivalAndSlot;
            }
        };

        bool isNoteOnOrOff (const uint8_t* bytes, int numBytes) noexcept
        {
            return numBytes > 0 && (bytes[0] & 0xe0) == 0x80;
        }
    }

    EventQueue::EventQueue()
    {
        sysexPool.reserve (sysexPoolBytes, sysexPoolMessages);
        lastNoteDue.fill (noPreviousNote);
    }

    void EventQueue::reserve (size_t numEvents)
    {
        keys.reserve (numEvents);
        slots.reserve (numEvents);
        freeSlots.reserve (numEvents);
    }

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

        // A MidiMessage keeps up to a pointer's worth of bytes in place and allocates for more.
        if (numBytes <= (int) sizeof (void*))
        {
            enqueue ({ juce::MidiMessage (bytes, numBytes), duePosition, -1 });
            return;
        }

        const auto handle = sysexPool.store (bytes, numBytes);

        if (handle < 0)
        {
            // The pool is full: the message is still queued, at the cost of an allocation.
            enqueue ({ juce::MidiMessage (bytes, numBytes), duePosition, -1 });
            return;
        }

        enqueue ({ juce::MidiMessage(), duePosition, handle });
    }

    void EventQueue::enqueue (QueuedMidiMessage&& event)
    {
        uint32_t slot;

        if (! freeSlots.empty())
        {
            slot = freeSlots.back();
            freeSlots.pop_back();

            // Copy-assigned: JUCE 7's MidiMessage move assignment would leak the bytes of a
            // long message that the slot still holds.
            auto& target = slots[slot];
            target.message = event.message;
            target.samplePosition = event.samplePosition;
            target.pooledBytes = event.pooledBytes;
        }
        else
        {
            // A slot never used before; past the reserve the store grows rather than drop an event.
            slot = (uint32_t) slots.size();
            jassert (slot <= slotMask);
            slots.push_back (std::move (event));

            if (freeSlots.capacity() < slots.capacity())
                freeSlots.reserve (slots.capacity());
        }

        keys.push_back ({ slots[slot].samplePosition, (nextArrival++ << slotBits) | slot });
        std::push_heap (keys.begin(), keys.end(), DueLater {});
    }

    void EventQueue::writeDue (int64_t blockStart, int numSamples, juce::MidiBuffer& out)
    {
        const auto blockEnd = blockStart + numSamples;
        const auto appendAtEnd = out.isEmpty();

        while (! keys.empty() && keys.front().samplePosition < blockEnd)
        {
            std::pop_heap (keys.begin(), keys.end(), DueLater {});
            const auto slot = (uint32_t) (keys.back().arrivalAndSlot & slotMask);
            const auto& next = slots[slot];
            const auto offset = (int) std::max<int64_t> (0, keys.back().samplePosition - blockStart);

            const auto pooled = next.pooledBytes >= 0;
            const auto* data = pooled ? sysexPool.getData (next.pooledBytes) : next.message.getRawData();
            const auto size = pooled ? sysexPool.getSize (next.pooledBytes) : next.message.getRawDataSize();

            if (appendAtEnd)
                appendInOrder (out, data, size, offset);
            else
                out.addEvent (data, size, offset);

            if (pooled)
                sysexPool.release (next.pooledBytes);

            keys.pop_back();
            freeSlots.push_back (slot);
        }
    }

    void EventQueue::moveOntoNewClock (int64_t oldClock, double rateRatio)
    {
        const auto onNewClock = [rateRatio, oldClock] (int64_t position) -> int64_t
        {
            if (position <= oldClock)
                return position == noPreviousNote ? noPreviousNote : 0;

            return std::max<int64_t> (0, (int64_t) std::llround ((double) (position - oldClock) * rateRatio));
        };

        for (auto& key : keys)
        {
            key.samplePosition = onNewClock (key.samplePosition);
            slots[(size_t) (key.arrivalAndSlot & slotMask)].samplePosition = key.samplePosition;
        }

        for (auto& last : lastNoteDue)
            last = onNewClock (last);

        std::make_heap (keys.begin(), keys.end(), DueLater {});
    }
}
