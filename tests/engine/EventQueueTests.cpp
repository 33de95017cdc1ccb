// The event queue on its own: due order, ties, block boundaries, keys, clocks and memory.

#include "engine/EventQueue.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
    using Written = std::vector<std::pair<int, int>>; // note number, offset in the block

    void pushNoteOn (halvestra::EventQueue& queue, int64_t due, int note, int channel = 1)
    {
        const uint8_t bytes[] = { (uint8_t) (0x90 | (channel - 1)), (uint8_t) note, 100 };
        queue.push (due, bytes, 3);
    }

    Written writeDue (halvestra::EventQueue& queue, int64_t blockStart, int numSamples)
    {
        juce::MidiBuffer out;
        queue.writeDue (blockStart, numSamples, out);

        Written result;

        for (const auto metadata : out)
            result.emplace_back (metadata.data[1], metadata.samplePosition);

        return result;
    }
}

TEST (EventQueue, WritesEachEventInTheBlockItFallsDueIn)
{
    halvestra::EventQueue queue;

    pushNoteOn (queue, 1000 + 10, 60);
    EXPECT_EQ (writeDue (queue, 1000, 512), (Written { { 60, 10 } }));
    EXPECT_EQ (queue.size(), 0u);

    pushNoteOn (queue, 1000 + 10 + 600, 61);
    EXPECT_TRUE (writeDue (queue, 1000, 512).empty());
    EXPECT_EQ (writeDue (queue, 1512, 512), (Written { { 61, 98 } }));

    pushNoteOn (queue, 2024 + 512, 62);
    EXPECT_TRUE (writeDue (queue, 2024, 512).empty()) << "due exactly at the block's end belongs to the next block";
    EXPECT_EQ (writeDue (queue, 2536, 512), (Written { { 62, 0 } }));

    pushNoteOn (queue, 100, 63);
    EXPECT_EQ (writeDue (queue, 5000, 64), (Written { { 63, 0 } })) << "overdue comes out at once";

    pushNoteOn (queue, 6000, 64);
    EXPECT_TRUE (writeDue (queue, 6000, 0).empty()) << "a zero-length block writes nothing due at its start";
    EXPECT_EQ (queue.size(), 1u);
}

TEST (EventQueue, WritesInDueOrderAndTiesInArrivalOrder)
{
    halvestra::EventQueue queue;
    const int dues[] = { 300, 10, 200, 10, 511, 0, 200 };

    for (int i = 0; i < 7; ++i)
        pushNoteOn (queue, dues[i], i);

    EXPECT_EQ (writeDue (queue, 0, 512),
               (Written { { 5, 0 }, { 1, 10 }, { 3, 10 }, { 2, 200 }, { 6, 200 }, { 0, 300 }, { 4, 511 } }));
}

TEST (EventQueue, ANoteEventNeverOvertakesAnEarlierOneOfItsChannelAndKey)
{
    halvestra::EventQueue queue;

    pushNoteOn (queue, 500, 38, 1);
    pushNoteOn (queue, 100, 38, 1); // same key: held back to 500
    pushNoteOn (queue, 100, 38, 2); // another channel: free
    pushNoteOn (queue, 200, 39, 1); // another key: free

    const uint8_t controller[] = { 0xb0, 38, 1 };
    queue.push (50, controller, 3); // not a note: free

    juce::MidiBuffer out;
    queue.writeDue (0, 1000, out);
    std::vector<std::pair<int, int>> written; // status, offset

    for (const auto metadata : out)
        written.emplace_back (metadata.data[0], metadata.samplePosition);

    EXPECT_EQ (written,
               (std::vector<std::pair<int, int>> { { 0xb0, 50 },
                                                   { 0x91, 100 },
                                                   { 0x90, 200 },
                                                   { 0x90, 500 },
                                                   { 0x90, 500 } }));
}

TEST (EventQueue, MovingOntoANewClockKeepsTheTimeLeft)
{
    halvestra::EventQueue queue;
    pushNoteOn (queue, 1000, 60);
    pushNoteOn (queue, 400, 61); // overdue once the clock stands at 500

    queue.moveOntoNewClock (500, 2.0);

    EXPECT_EQ (writeDue (queue, 0, 999), (Written { { 61, 0 } }));
    EXPECT_EQ (writeDue (queue, 999, 10), (Written { { 60, 1 } })) << "500 samples left, at twice the rate";

    // The key order moves with the clock: a later note of key 60 still cannot overtake.
    pushNoteOn (queue, 2000, 62);
    queue.moveOntoNewClock (1000, 1.0);
    pushNoteOn (queue, 10, 62);
    EXPECT_EQ (writeDue (queue, 0, 2000), (Written { { 62, 1000 }, { 62, 1000 } }));
}

TEST (EventQueue, MemoryFollowsTheEventsInFlight)
{
    halvestra::EventQueue queue;
    queue.reserve (1024);

    size_t mostInFlight = 0;

    for (int round = 0; round < 50; ++round)
    {
        for (int i = 0; i < 3000; ++i)
            pushNoteOn (queue, round * 10000 + i, i % 128, 1 + i % 16);

        mostInFlight = std::max (mostInFlight, queue.size());
        writeDue (queue, round * 10000, 10000);
    }

    EXPECT_EQ (queue.size(), 0u);
    EXPECT_LE (queue.capacity(), 2 * mostInFlight) << "grown past the reserve only as far as the events needed";
}
