#pragma once

#include "SysexPool.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cstdint>
#include <vector>

/** An event waiting for its due sample on the plug-in's own clock. */
struct QueuedMidiMessage
{
    juce::MidiMessage message;
    int64_t samplePosition = 0;
    int pooledBytes = -1; // a long system-exclusive message keeps its bytes in the queue's pool instead
};

namespace halvestra
{
    /** The events waiting for their due sample, and the rules of their order: they leave by due
        position, events due at the same sample in the order they arrived, and a note event never
        before an earlier note event of its channel and key. Nothing is ever dropped.

        Audio thread only. After reserve() nothing allocates until more events are in flight than
        were reserved for; then the queue grows rather than drop an event. */
    class EventQueue
    {
    public:
        EventQueue();

        void reserve (size_t numEvents);

        /** Queues an event's bytes at its due position; a note event leaves no earlier than the
            last note event queued for its channel and key. */
        void push (int64_t duePosition, const uint8_t* bytes, int numBytes);

        /** Writes every event due before blockStart + numSamples into `out`, at its offset in the
            block (an overdue one at 0), in leaving order. */
        void writeDue (int64_t blockStart, int numSamples, juce::MidiBuffer& out);

        /** Puts every position on a new clock that starts at 0 where the old one stood at
            `oldClock`, and runs `rateRatio` times as fast: waiting events keep the time they had
            left (an overdue one becomes due at once). */
        void moveOntoNewClock (int64_t oldClock, double rateRatio);

        size_t size() const noexcept { return keys.size(); }
        size_t capacity() const noexcept { return slots.capacity(); }

        static constexpr size_t sysexPoolBytes = 1 << 16;
        static constexpr size_t sysexPoolMessages = 1024;

    private:
        int64_t keepKeyOrder (const uint8_t* bytes, int numBytes, int64_t duePosition) noexcept;
        void enqueue (QueuedMidiMessage&& event);

        // A binary heap of small keys, ordered by due position and then by arrival, over a
        // store of slots that hold the events themselves.
        struct Key
        {
            int64_t samplePosition;
            uint64_t arrivalAndSlot; // arrival number in the high bits, slot index in the low ones
        };

        std::vector<Key> keys;
        std::vector<QueuedMidiMessage> slots;
        std::vector<uint32_t> freeSlots;
        SysexPool sysexPool;
        uint64_t nextArrival = 0;
        std::array<int64_t, 16 * 128> lastNoteDue {};

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EventQueue)
    };
}
