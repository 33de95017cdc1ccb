// The event queue on its own: due order, ties, block boundaries, keys, clocks and memory.

#include "engine/EventQueue.h"
#include "plugin/MidiBufferOutput.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

namespace
{
    using Written = std::vector<std::pair<int, int>>; // note number, offset in the block

    // Queues a note-on of velocity 100. The channel counts from 1, as musicians count, and is
    // lowered by one for the status byte. The due position is on the queue's running sample clock,
    // not relative to a block.
    void pushNoteOn (halvestra::EventQueue& queue, int64_t due, int note, int channel = 1)
    {
        const uint8_t bytes[] = { (uint8_t) (0x90 | (channel - 1)), (uint8_t) note, 100 };
        queue.push (due, bytes, 3);
    }

    /** What the queue writes for a block, as the host's buffer then holds it. */
    juce::MidiBuffer writtenBuffer (halvestra::EventQueue& queue, int64_t blockStart, int numSamples)
    {
        juce::MidiBuffer out;
        halvestra::appendStagedEvents (out, queue.writeDue (blockStart, numSamples));
        return out;
    }

    // Reduces a block's output to key and offset, for tests that push nothing but notes. It also
    // takes those events out of the queue, so successive calls act as successive blocks and a
    // repeated call does not return the same events.
    Written writeDue (halvestra::EventQueue& queue, int64_t blockStart, int numSamples)
    {
        const auto out = writtenBuffer (queue, blockStart, numSamples);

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

    // Due at 1610, past the first block's end at 1512. The next block starts there, so the offset
    // is 1610 - 1512 = 98.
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
    // The index doubles as the key number, so the result shows which push each entry came from.
    // Keys 1 and 3 tie at 10, and keys 2 and 6 at 200. All keys differ, which keeps the per-key
    // ordering rule out of this test, and 511 is the last sample of the block.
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

    // The controller number equals the held-back key, so a queue that compared data bytes without
    // looking at the message type would wrongly delay this event to 500.
    const uint8_t controller[] = { 0xb0, 38, 1 };
    queue.push (50, controller, 3); // not a note: free

    const auto out = writtenBuffer (queue, 0, 1000);
    std::vector<std::pair<int, int>> written; // status, offset

    // Records the status byte instead of the key, since channel and message type are what tell
    // these events apart. The 0x90 at 200 is key 39, and the pair at 500 is key 38.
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

    // The first argument is where the old clock stands, the second is new samples per old sample.
    // Key 60 has 1000 - 500 = 500 samples left, which become 1000 on the new clock; key 61 is
    // already overdue and lands on 0.
    queue.moveOntoNewClock (500, 2.0, halvestra::EventQueue::defaultWindowSamples);

    // The block covers 0 to 998, one sample short of key 60's new position, so the next block,
    // starting at 999, must hold it at offset 1.
    EXPECT_EQ (writeDue (queue, 0, 999), (Written { { 61, 0 } }));
    EXPECT_EQ (writeDue (queue, 999, 10), (Written { { 60, 1 } })) << "500 samples left, at twice the rate";

    // The key order moves with the clock: a later note of key 60 still cannot overtake.
    pushNoteOn (queue, 2000, 62);
    // The waiting note of key 62 moves from 2000 to 1000. The next push asks for 10 but has the
    // same channel and key, so it is held to 1000 as well. Had the remembered position stayed at
    // 2000, the second note would miss this block.
    queue.moveOntoNewClock (1000, 1.0, halvestra::EventQueue::defaultWindowSamples);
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
        // 3000 events outgrow the 1024 reserved. Their due positions rise one by one and all fall
        // inside the round's 10000 samples, so every round drains completely and the peak stays at
        // 3000, although 150000 events pass through in total. Capacity that grew with the total
        // would break the limit below.
        for (int i = 0; i < 3000; ++i)
            pushNoteOn (queue, round * 10000 + i, i % 128, 1 + i % 16);

        mostInFlight = std::max (mostInFlight, queue.size());
        writeDue (queue, round * 10000, 10000);
    }

    EXPECT_EQ (queue.size(), 0u);
    // The ring keeps a third of its entries free, so that taking them in turn seldom meets one still
    // waiting, and doubles when it is fuller.
    EXPECT_LE (queue.capacity(), 3 * mostInFlight) << "grown past the reserve only as far as the events needed";
}

//==============================================================================
// The queue against a plain reference: every event with its due position and arrival number,
// sorted, on long random streams.
namespace
{
    // The due position is stored after the key rule has been applied. The arrival number settles
    // ties, and the full bytes allow whole messages to be compared.
    struct ReferenceEvent
    {
        int64_t due;
        uint64_t arrival;
        std::vector<uint8_t> bytes;
    };

    // Out of ten draws on average, three are note-ons, two note-offs, one each controller, pitch
    // wheel, program change and channel pressure, and two system exclusive. The mix covers
    // messages of two, three and many bytes, with and without the key rule.
    std::vector<uint8_t> randomEventBytes (juce::Random& random)
    {
        const auto channel = (uint8_t) random.nextInt (16);
        const auto data = [&random] { return (uint8_t) random.nextInt (128); };

        switch (random.nextInt (10))
        {
            case 0:
            case 1:
            case 2:
                return { (uint8_t) (0x90 | channel), data(), data() };
            case 3:
            case 4:
                return { (uint8_t) (0x80 | channel), data(), data() };
            case 5:
                return { (uint8_t) (0xb0 | channel), data(), data() };
            case 6:
                return { (uint8_t) (0xe0 | channel), data(), data() };
            case 7:
                return { (uint8_t) (0xc0 | channel), data() };
            case 8:
                return { (uint8_t) (0xd0 | channel), data() };
            default:
                break;
        }

        std::vector<uint8_t> sysex { 0xf0 };

        // Half of the messages get 0 to 3 data bytes, the others 0 to 599. With the opening 0xf0
        // and closing 0xf7 the sizes run from 2 to 601 bytes.
        for (int i = random.nextInt (random.nextBool() ? 4 : 600); --i >= 0;)
            sysex.push_back (data());

        sysex.push_back (0xf7);
        return sysex;
    }
}

TEST (EventQueue, MatchesAPlainSortOnRandomStreams)
{
    // The fixed seed makes every run produce the same stream, so the block number in a failure
    // message can be reached again.
    juce::Random random (12);
    halvestra::EventQueue queue;
    queue.reserve (4096);

    std::vector<ReferenceEvent> waiting; // the reference: everything queued and not yet written
    std::map<int, int64_t> lastNoteDue;
    uint64_t arrivals = 0;
    int64_t clock = 0;
    auto rate = 48000.0;
    size_t written = 0, mostInFlight = 0;

    // The reference's version of the rule that a note may not overtake an earlier one of its
    // channel and key. The mask lets through note-offs (0x80 to 0x8f) and note-ons (0x90 to 0x9f);
    // everything else keeps its own position. If the last note of a key is due at 500, one asking
    // for 100 gets 500, and one asking for 700 gets 700 and becomes the new last.
    const auto keyOrder = [&lastNoteDue] (const std::vector<uint8_t>& bytes, int64_t due)
    {
        if ((bytes[0] & 0xe0) != 0x80)
            return due;

        auto& last = lastNoteDue.try_emplace ((bytes[0] & 0x0f) * 128 + bytes[1], due).first->second;
        last = std::max (last, due);
        return last;
    };

    for (int block = 0; block < 4000; ++block)
    {
        if (random.nextInt (200) == 0)
        {
            // prepareToPlay at another rate: positions move onto a new clock that starts at 0.
            const double rates[] = { 22050.0, 44100.0, 48000.0, 96000.0, 192000.0 };
            const auto newRate = rates[random.nextInt (5)];
            const auto ratio = newRate / rate;
            // Positions at or before the clock become 0, later ones keep their remaining time at
            // the new rate. With the clock at 1000 and a change from 48000 to 96000, position 1300
            // becomes 600. Rounding can bring different positions onto one sample, where arrival
            // order then decides.
            const auto onNewClock = [&] (int64_t p)
            { return p <= clock ? (int64_t) 0 : (int64_t) std::llround ((double) (p - clock) * ratio); };

            for (auto& event : waiting)
                event.due = onNewClock (event.due);

            // The remembered position of each key has to move too, even when its note has long
            // been written. Left on the old clock, it could hold new notes back far too long.
            for (auto& [key, due] : lastNoteDue)
                due = onNewClock (due);

            // Needs the old clock value, so it has to come before the reset to 0.
            queue.moveOntoNewClock (clock, ratio, (int64_t) (newRate * 2.0));
            clock = 0;
            rate = newRate;
        }

        // About one block in ten has 0 to 2 samples, the others 1 to 8192, so empty and tiny
        // blocks turn up between large ones.
        const auto numSamples = random.nextInt (10) == 0 ? random.nextInt (3) : random.nextInt ({ 1, 8193 });
        const auto bpm = 1.0 + random.nextInt (999);
        // At 1 BPM this allows 60.9 seconds and at 999 BPM just under one, so some events wait
        // through many blocks and rate changes while others leave almost at once.
        const auto largestDelay = (int64_t) ((60.0 / bpm + 0.9) * rate);

        // An empty block gets no events, because there is no sample in it at which one could
        // arrive.
        for (int i = numSamples > 0 ? random.nextInt (30) : 0; --i >= 0;)
        {
            const auto bytes = randomEventBytes (random);
            const auto arrival = clock + random.nextInt (numSamples);
            const auto delay = random.nextInt (4) == 0 ? (int64_t) 0
                                                       : (int64_t) (random.nextDouble() * (double) largestDelay);
            const auto due = keyOrder (bytes, arrival + delay);

            // The queue is given the position before the key rule, the reference the one after it.
            // They agree only if the queue applies the same rule itself.
            queue.push (arrival + delay, bytes.data(), (int) bytes.size());
            waiting.push_back ({ due, arrivals++, bytes });
        }

        mostInFlight = std::max (mostInFlight, waiting.size());

        const auto out = writtenBuffer (queue, clock, numSamples);

        const auto blockEnd = clock + numSamples;
        std::stable_sort (waiting.begin(), waiting.end(),
                          [] (const auto& a, const auto& b)
                          { return a.due != b.due ? a.due < b.due : a.arrival < b.arrival; });
        // Counts the sorted events due before the block's end. One due exactly at blockEnd stays
        // for the next block.
        const auto dueNow = (size_t) (std::find_if (waiting.begin(), waiting.end(),
                                                    [blockEnd] (const auto& e) { return e.due >= blockEnd; })
                                      - waiting.begin());

        size_t i = 0;

        for (const auto metadata : out)
        {
            // Catches an event too many, before the reference is read beyond what is due; the
            // comparison after the loop catches one too few.
            ASSERT_LT (i, dueNow) << "block " << block;
            const auto& expected = waiting[i++];
            ASSERT_EQ (metadata.samplePosition, (int) std::max<int64_t> (0, expected.due - clock)) << "block " << block;
            ASSERT_EQ (std::vector<uint8_t> (metadata.data, metadata.data + metadata.numBytes), expected.bytes)
                << "block " << block;
        }

        ASSERT_EQ (i, dueNow) << "block " << block;
        waiting.erase (waiting.begin(), waiting.begin() + (std::ptrdiff_t) dueNow);
        written += dueNow;
        ASSERT_EQ (queue.size(), waiting.size());
        clock = blockEnd;
    }

    // These two floors guard the test itself: agreement would mean little if the random stream had
    // written few events or never let many wait together.
    EXPECT_GT (written, 10000u);
    EXPECT_GT (mostInFlight, 300u);
}
