// The groove's pure rules: a timeline tick's position on each grid, a note's offset with its amount,
// its sum with the velocity offset and the gain, the note-off that keeps its note's length, and how
// far the groove reaches for sync's headroom.

#include "TestSupport.h"
#include "model/DelayPolicy.h"
#include "model/GroovePlay.h"
#include "model/GrooveSettings.h"

#include <gtest/gtest.h>

#include <tuple>

using halvestra::GrooveGrid;
using halvestra::GrooveSettings;
using halvestra::test::record;

namespace
{
    /** A groove on a grid whose note 38 is moved by 10, -20, 30, ... ms at its positions. */
    GrooveSettings snareGroove (GrooveGrid grid, int amountPercent = 100)
    {
        GrooveSettings groove;
        groove.on = true;
        groove.grid = grid;
        groove.amountPercent = amountPercent;

        for (int position = 0; position < groove.positions(); ++position)
            groove.setOffset (38, position, (position % 2 == 0 ? 10 : -10) * (position + 1));

        return groove;
    }

    constexpr int64_t quarter = halvestra::timelineTicksPerQuarter;
}

TEST (Groove, ATickTakesTheNearestLineOfItsGridCountedFromItsBeat)
{
    struct Case
    {
        GrooveGrid grid;
        int64_t tick;
        int position;
        const char* what;
    };

    // Lines every 480 ticks (1/8), 240 (1/16), 320 (1/8t) and 160 (1/16t).
    const Case cases[] = {
        { GrooveGrid::eighths, 0, 0, "on the beat" },
        { GrooveGrid::eighths, 480, 1, "the off-beat" },
        { GrooveGrid::eighths, 239, 0, "just before halfway to the off-beat" },
        { GrooveGrid::eighths, 240, 1, "halfway goes to the later line" },
        { GrooveGrid::eighths, 720, 0, "halfway to the next beat" },
        { GrooveGrid::eighths, 959, 0, "a tick before the next beat" },
        { GrooveGrid::sixteenths, 240, 1, "the second sixteenth" },
        { GrooveGrid::sixteenths, 3 * quarter + 730, 3, "the last sixteenth of the fourth beat, late" },
        { GrooveGrid::sixteenths, 5 * quarter - 100, 0, "early for the beat" },
        { GrooveGrid::eighthTriplets, 320, 1, "the second triplet" },
        { GrooveGrid::eighthTriplets, 640, 2, "the third triplet" },
        { GrooveGrid::eighthTriplets, 479, 1, "a tick before halfway to the third" },
        { GrooveGrid::eighthTriplets, 800, 0, "halfway to the next beat" },
        { GrooveGrid::sixteenthTriplets, 160, 1, "the second sixteenth triplet" },
        { GrooveGrid::sixteenthTriplets, 800, 5, "the sixth" },
        { GrooveGrid::sixteenthTriplets, 7 * quarter + 400, 3, "halfway between the third and the fourth" },
        { GrooveGrid::sixteenths, -240, 3, "before the timeline's start: the beat before's last sixteenth" },
        { GrooveGrid::sixteenths, -121, 3, "a tick past halfway back from 0" },
        { GrooveGrid::sixteenths, -120, 0, "halfway back from 0 goes to the later line" },
        { GrooveGrid::sixteenthTriplets, -1 - 2 * quarter, 0, "two beats and a tick back" },
        { GrooveGrid::eighthTriplets, 999'999'999'999 * quarter + 320, 1, "a trillion beats on" },
        { GrooveGrid::sixteenths, -999'999'999'999 * quarter + 720, 3, "a trillion beats back" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (GrooveSettings::positionAt (c.tick, c.grid), c.position)
            << halvestra::infoOf (c.grid).text << ", tick " << c.tick << ": " << c.what;

    // Every tick of a beat is on exactly one position, each as wide as its lines are apart.
    for (const auto& info : halvestra::grooveGridTable)
    {
        std::vector<int> ticksAt ((size_t) info.positionsPerBeat, 0);

        for (int64_t tick = -quarter; tick < 0; ++tick)
            ++ticksAt[(size_t) GrooveSettings::positionAt (tick, info.grid)];

        for (const auto ticks : ticksAt)
            EXPECT_EQ (ticks, quarter / info.positionsPerBeat) << info.text;
    }
}

TEST (Groove, ABlocksViewGivesEveryTickTheOffsetTheGrooveGives)
{
    // From the block's first beat, the next ones, and before it (a loop that starts again).
    for (const auto& info : halvestra::grooveGridTable)
    {
        const auto groove = snareGroove (info.grid, 150);

        for (const auto firstTick : { int64_t { 0 }, int64_t { 7 * quarter + 955 }, int64_t { -3 * quarter - 10 },
                                      int64_t { 999'999'999'999 * quarter + 17 } })
        {
            const auto play = halvestra::GroovePlay::of (groove, firstTick);

            for (auto tick = firstTick - 2 * quarter; tick < firstTick + 3 * quarter; tick += 7)
                ASSERT_EQ (play.scaledOffsetAt (38, tick), groove.scaledOffsetAt (38, tick))
                    << info.text << ", block from " << firstTick << ", tick " << tick;
        }
    }

    auto off = snareGroove (GrooveGrid::sixteenths);
    off.on = false;
    EXPECT_FALSE (halvestra::GroovePlay::of (off, 0).isOn());
}

TEST (Groove, TheGridsAreNamedInOneTable)
{
    for (const auto& info : halvestra::grooveGridTable)
    {
        EXPECT_EQ (halvestra::grooveGridNamed (info.text), info.grid);
        EXPECT_EQ (&halvestra::infoOf (info.grid), &info);
    }

    for (const auto* unknown : { "", "1/4", "1/32", "1/16T", " 1/8", "1/8t " })
        EXPECT_FALSE (halvestra::grooveGridNamed (unknown).has_value()) << '"' << unknown << '"';

    EXPECT_EQ (halvestra::infoOf (GrooveGrid::sixteenthTriplets).positionsPerBeat, 6);
    EXPECT_EQ (std::string (halvestra::infoOf (GrooveGrid::eighthTriplets).text), "1/8t");
}

TEST (Groove, OffsetsStayInRangeAndOnTheGridsPositions)
{
    GrooveSettings groove;
    EXPECT_TRUE (groove.isDefault());

    groove.setOffset (36, 0, 250);
    groove.setOffset (36, 1, -101);
    groove.setOffset (36, 4, 7); // past the four sixteenths: ignored
    groove.setOffset (128, 0, 7);
    groove.setOffset (-1, 0, 7);
    EXPECT_EQ (groove.offsets[36], (GrooveSettings::NoteOffsets { 100, -100, 0, 0, 0, 0 }));
    EXPECT_FALSE (groove.isDefault());
    EXPECT_FALSE (groove.hasOffsets (35));

    // Fewer positions clear the rest; going back does not bring them back.
    auto sixes = snareGroove (GrooveGrid::sixteenthTriplets);
    EXPECT_EQ (sixes.offsets[38], (GrooveSettings::NoteOffsets { 10, -20, 30, -40, 50, -60 }));
    EXPECT_EQ (sixes.withGrid (GrooveGrid::eighthTriplets).offsets[38],
               (GrooveSettings::NoteOffsets { 10, -20, 30, 0, 0, 0 }));
    EXPECT_EQ (sixes.withGrid (GrooveGrid::eighths).withGrid (GrooveGrid::sixteenthTriplets).offsets[38],
               (GrooveSettings::NoteOffsets { 10, -20, 0, 0, 0, 0 }));
}

TEST (Groove, TheOffsetIsScaledByTheAmountThenAddedToTheVelocityOffsetBeforeTheGain)
{
    const uint8_t snare[] = { 0x99, 38, 100 };
    const auto stamp = halvestra::makeTimeStamp (snare, 3, false);
    const halvestra::DelayBase beat { 500.0, false };

    struct Case
    {
        int amountPercent;
        GuiParams params;
        int64_t tick;
        double expectedMs; // after the beat
        const char* what;
    };

    // Snare at the second sixteenth: -20 ms of groove; its velocity offset 6 ms, its random range 0.
    const GuiParams velocityOffset = record().high (127, 6).center (100, 6).low (0, 6);
    const Case cases[] = {
        { 100, {}, 240, -20.0, "the groove alone" },
        { 0, {}, 240, 0.0, "amount 0" },
        { 200, {}, 240, -40.0, "amount 200 %" },
        { 50, {}, 720, -20.0, "half of -40 at the fourth sixteenth" },
        { 100, velocityOffset, 240, -14.0, "with the velocity offset" },
        { 150, record (velocityOffset).gain (50), 240, -12.0, "(6 - 30) at a gain of 50 %" },
        { 100, record (velocityOffset).gain (300), 0, 48.0, "(6 + 10) at 300 %" },
    };

    for (const auto& c : cases)
    {
        const auto groove = snareGroove (GrooveGrid::sixteenths, c.amountPercent);
        const auto grooveHundredths = groove.scaledOffsetAt (38, c.tick);
        EXPECT_EQ (halvestra::calculateDelayTime (stamp, c.params, beat, 48000.0, 0, grooveHundredths),
                   std::llround ((500.0 + c.expectedMs) * 48.0))
            << c.what;
    }

    // Without a groove the offset is what it always was, to the sample.
    const GuiParams odd = record().high (127, 13).center (100, -7).low (0, 3).gain (37);

    for (int velocity = 0; velocity < 128; velocity += 9)
    {
        const uint8_t note[] = { 0x99, 38, (uint8_t) velocity };
        const auto noteStamp = halvestra::makeTimeStamp (note, 3, false);
        const auto ms = (double) halvestra::breakpointDelayMs (velocity, odd) * 37.0 / 100.0;
        EXPECT_EQ (halvestra::calculateDelayTime (noteStamp, odd, beat, 44100.0, 0),
                   halvestra::roundHalfAwayFromZero ((500.0 + ms) / 1000.0 * 44100.0))
            << velocity;
    }
}

TEST (Groove, ANoteOffMovesAsItsNoteOnDidAndOnlyNotesOnTheTimelineAreMoved)
{
    const uint8_t snareOn[] = { 0x99, 38, 100 }, snareOff[] = { 0x89, 38, 64 }, snareOnAsOff[] = { 0x99, 38, 0 },
                  controller[] = { 0xb9, 38, 100 }, kickOn[] = { 0x99, 36, 100 };
    const auto groove = snareGroove (GrooveGrid::sixteenths);
    halvestra::NoteRecords records {};
    constexpr double rate = 48000.0;
    constexpr auto beatSamples = 24000; // 120 BPM: a beat is 500 ms

    // The timeline at 120 BPM: 960 ticks a quarter, 24000 samples a quarter.
    const halvestra::TimelinePosition timeline { true, 0.0, (double) quarter / beatSamples };
    halvestra::BlockTiming block {
        { 500.0, false }, rate, false, timeline, 0, false, 0, halvestra::GroovePlay::of (groove)
    };
    halvestra::DelayPolicy delays;
    const auto sixteenth = beatSamples / 4;
    const auto moved = [&] (const uint8_t* bytes, int64_t arrival)
    { return delays.dueOf (bytes, 3, arrival, block, records) - arrival - beatSamples; };

    // On at the second sixteenth (-20 ms), off near the fourth (-40 ms there): the off takes the on's.
    EXPECT_EQ (moved (snareOn, sixteenth + 100), -960);
    EXPECT_EQ (moved (snareOff, 3 * sixteenth - 50), -960);

    // A note-on of velocity 0 ends a note as a note-off does.
    EXPECT_EQ (moved (snareOn, 0), 480);
    EXPECT_EQ (moved (snareOnAsOff, 3 * sixteenth), 480);

    // Events other than notes, and notes the groove does not move, stay as they are.
    EXPECT_EQ (moved (controller, sixteenth), 0);
    EXPECT_EQ (moved (kickOn, sixteenth), 0);

    // C1 mode: every note plays note 36's groove (which moves nothing), and 36's groove moves all.
    block.c1Mode = true;
    EXPECT_EQ (moved (snareOn, sixteenth), 0);
    auto kickGroove = groove;
    kickGroove.offsets[36] = groove.offsets[38];
    block.groove = halvestra::GroovePlay::of (kickGroove);
    EXPECT_EQ (moved (snareOn, sixteenth), -960);
    EXPECT_EQ (moved (kickOn, 0), 480);
    block.c1Mode = false;
    block.groove = halvestra::GroovePlay::of (groove);

    // Off the timeline (transport stopped, no position) a note-on is not moved; its note-off neither.
    EXPECT_EQ (moved (snareOn, sixteenth), -960);
    block.timeline = {};
    EXPECT_EQ (moved (snareOff, 3 * sixteenth), -960) << "the off of a note begun on the timeline";
    EXPECT_EQ (moved (snareOn, sixteenth), 0);
    EXPECT_EQ (moved (snareOff, 3 * sixteenth), 0);

    // The random draws go on as without a groove: repeat is not turned on by the groove's timeline.
    halvestra::DelayPolicy a, b;
    a.reseed (5);
    b.reseed (5);
    records[38] = record().randomBetween (-50, 50);
    halvestra::BlockTiming plain { { 500.0, false }, rate, false, {}, 0, false, 0, {} };
    block.timeline = timeline;

    for (int i = 0; i < 16; ++i)
        EXPECT_EQ (a.dueOf (snareOn, 3, i * sixteenth, block, records) - groove.scaledOffsetAt (38, i * 240) * 48 / 100,
                   b.dueOf (snareOn, 3, i * sixteenth, plain, records))
            << i;
}

TEST (Groove, SyncsHeadroomCountsTheEarliestTheGrooveReaches)
{
    auto groove = snareGroove (GrooveGrid::sixteenths, 150);
    EXPECT_EQ (groove.reachOf (38).earliestMs, -60.0);
    EXPECT_EQ (groove.reachOf (38).latestMs, 45.0);
    EXPECT_EQ (groove.reachOf (36).earliestMs, 0.0);

    halvestra::NoteRecords records {};
    records[38] = record().high (127, -10).center (100, -10).low (0, -10).gain (200);
    records[42] = record().high (127, -100).center (100, -100).low (0, -100);

    // -100 ms for the hat against (-10 - 60) * 2 for the snare with its groove.
    EXPECT_EQ (halvestra::earliestNote (records, false).note, 42);
    const auto earliest = halvestra::earliestNote (records, false, groove);
    EXPECT_EQ (earliest.note, 38);
    EXPECT_EQ (earliest.offsetMs, -140.0);

    // A groove that only holds notes back still leaves them their earliest off the timeline; one that
    // is off counts for nothing.
    groove.offsets[38] = { 10, 20, 30, 40, 0, 0 };
    EXPECT_EQ (groove.reachOf (38).earliestMs, 0.0);
    EXPECT_EQ (groove.reachOf (38).latestMs, 60.0);
    groove = snareGroove (GrooveGrid::sixteenths, 150);
    groove.on = false;
    EXPECT_EQ (halvestra::earliestNote (records, false, groove).note, 42);

    // In C1 mode only note 36's settings and groove count.
    groove = snareGroove (GrooveGrid::sixteenths, 200);
    records[36] = record().high (127, -5).center (100, -5).low (0, -5);
    EXPECT_EQ (halvestra::earliestNote (records, true, groove).offsetMs, -5.0);
    groove.offsets[36] = groove.offsets[38];
    EXPECT_EQ (halvestra::earliestNote (records, true, groove).offsetMs, -85.0);
}
