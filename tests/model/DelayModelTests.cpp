// The delay model's pure rules: breakpoints, the random range, conversions and what an event tells.

#include "TestSupport.h"
#include "model/DelayModel.h"
#include "model/DelayPolicy.h"
#include "model/DrawGenerator.h"
#include "model/SyncSettings.h"
#include "model/TimelineDraws.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <tuple>

using halvestra::test::record;

TEST (DelayModel, BreakpointRules)
{
    const GuiParams ordered = record().high (120, 20).center (80, 0).low (40, -20);
    const GuiParams highBelowCenter = record().high (50, 99).center (80, 0).low (40, -20);

    struct Case
    {
        const GuiParams& params;
        int velocity;
        int expected;
        const char* what;
    };
    const Case cases[] = {
        { ordered, 120, 20, "at highV" },
        { ordered, 127, 20, "above highV" },
        { ordered, 80, 0, "at centerV" },
        { ordered, 100, 10, "between center and high" },
        { ordered, 40, -20, "at lowV" },
        { ordered, 1, -20, "below lowV" },
        { ordered, 60, -10, "between low and center" },
        { ordered, 0, 0, "velocity 0 takes centerD" },
        { highBelowCenter, 100, 10, "highV below centerV extrapolates the low segment" },
        { highBelowCenter, 0, 0, "velocity 0 whatever the breakpoints" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (halvestra::breakpointDelayMs (c.velocity, c.params), c.expected) << c.what;
}

TEST (DelayModel, RandomRangeTakesEitherOrder)
{
    for (int draw : { 0, 1, 5, 10, 11, 12345, halvestra::drawMax })
    {
        EXPECT_EQ (halvestra::mapDrawToRange (-5, 5, draw), halvestra::mapDrawToRange (5, -5, draw));
        EXPECT_EQ (halvestra::mapDrawToRange (-16, -16, draw), -16);

        const auto value = halvestra::mapDrawToRange (150, -150, draw);
        EXPECT_GE (value, -150);
        EXPECT_LE (value, 150);
    }

    EXPECT_EQ (halvestra::mapDrawToRange (-5, 5, 7), 2);
    EXPECT_EQ (halvestra::mapDrawToRange (-5, 5, 10), 5);
    EXPECT_EQ (halvestra::mapDrawToRange (-5, 5, 11), -5);
}

TEST (DelayModel, ConvertsMillisecondsToSamplesAndTempoToABeat)
{
    EXPECT_EQ (halvestra::msToSampleRate (500.0, 0.0), 0.0);
    EXPECT_EQ (halvestra::msToSampleRate (500.0, -1.0), 0.0);
    EXPECT_EQ (halvestra::msToSampleRate (500.0, 48000.0), 24000.0);
    EXPECT_EQ (halvestra::beatMsAtTempo (120.0), 500.0);
    EXPECT_EQ (halvestra::beatMsAtTempo (100.0), 600.0);
    EXPECT_EQ (halvestra::beatMsAtTempo (0.0), 0.0);
}

TEST (DelayModel, LargestOffsetCountsExtrapolationRandomAndGain)
{
    struct Case
    {
        GuiParams params;
        double expectedMs;
    };

    // highV, highD, centerV, centerD, lowV, lowD, maxMs, minMs, delayGain
    const Case cases[] = {
        { {}, 0.0 },
        { record().high (120, 20).center (80, 0).low (40, -20).randomBetween (-5, 5), 25.0 },
        { record().high (120, 20).center (80, 0).low (40, -20).randomBetween (5, -5).gain (200), 50.0 },
        { record().high (127, -50).center (100, -50).low (0, -50), -50.0 },
        { record().high (127, 30).center (100, 10).low (20, -10).gain (0), 0.0 },
        // highV at or below centerV: velocities above centerV extrapolate the low segment.
        { record().high (0, 0).center (1, 150).low (0, -150), 37950.0 },
        { record().high (0, 0).center (1, 150).low (0, -150).gain (300), 113850.0 },
        { record().high (0, 0).center (1, 150).low (0, -150).randomBetween (-150, 150).gain (300), 114300.0 },
        // ...and where that segment falls, nothing leaves later than centerD.
        { record().high (0, 0).center (1, -150).low (0, 150), -150.0 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (halvestra::largestOffsetMs (c.params), c.expectedMs)
            << c.params.highV << " " << c.params.highD << " " << c.params.centerV << " " << c.params.centerD << " "
            << c.params.lowV << " " << c.params.lowD << " gain " << c.params.delayGain;
}

TEST (DelayModel, TimeStampDescribesNotesAndC1Mode)
{
    const uint8_t noteOn[] = { 0x92, 60, 90 };
    const uint8_t noteOff[] = { 0x82, 60, 17 };
    const uint8_t zeroVelocityOn[] = { 0x92, 61, 0 };
    const uint8_t controller[] = { 0xb0, 7, 100 };
    const auto stampOf = [] (const uint8_t (&bytes)[3], bool c1Mode)
    { return halvestra::makeTimeStamp (bytes, 3, c1Mode); };

    const auto on = stampOf (noteOn, false);
    EXPECT_TRUE (on.isNote);
    EXPECT_EQ (on.noteNumber, 60);
    EXPECT_EQ (on.velocity, 90);

    const auto off = stampOf (noteOff, false);
    EXPECT_TRUE (off.isNote);
    EXPECT_EQ (off.velocity, 17);

    const auto silentOn = stampOf (zeroVelocityOn, false);
    EXPECT_TRUE (silentOn.isNote);
    EXPECT_EQ (silentOn.velocity, 0);

    EXPECT_EQ (stampOf (noteOn, true).noteNumber, 36);

    const auto other = stampOf (controller, true);
    EXPECT_FALSE (other.isNote);
    EXPECT_EQ (other.noteNumber, -1);
    EXPECT_EQ (other.velocity, -1);

    // A truncated note message reads its missing bytes as 0 rather than past its end.
    const uint8_t truncated[] = { 0x90 };
    const auto shortStamp = halvestra::makeTimeStamp (truncated, 1, false);
    EXPECT_TRUE (shortStamp.isNote);
    EXPECT_EQ (shortStamp.noteNumber, 0);
    EXPECT_EQ (shortStamp.velocity, 0);
}

TEST (DelayModel, SyncDelaysByTheHeadroomPlusTheOffsetNeverBeforeArrival)
{
    const uint8_t noteOn[] = { 0x99, 38, 100 };
    const uint8_t controller[] = { 0xb9, 7, 100 };
    const auto note = halvestra::makeTimeStamp (noteOn, 3, false);
    const auto other = halvestra::makeTimeStamp (controller, 3, false);
    const halvestra::DelayBase headroom { 100.0, true };

    struct Case
    {
        TimeStamp stamp;
        GuiParams params;
        int64_t expected;
    };

    const Case cases[] = {
        { note, {}, 4800 },
        { note, record().high (127, -20).center (64, -20).low (0, -20), 3840 },
        { note, record().high (127, 30).center (64, 30).low (0, 30).gain (300), 9120 },
        // Earlier than the headroom allows: it leaves at once, where the beat would stay whole.
        { note, record().high (127, -150).center (64, -150).low (0, -150), 0 },
        { other, record().high (127, -150).center (64, -150).low (0, -150), 4800 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (halvestra::delayInSamples (c.stamp, c.params, headroom, 0, 48000.0), c.expected);

    const GuiParams pulledEarly = record().high (127, -150).center (64, -150).low (0, -150);
    EXPECT_EQ (halvestra::delayInSamples (note, pulledEarly, halvestra::DelayBase { 100.0, false }, 0, 48000.0), 4800);

    // A note without offset leaves after exactly the latency reported, at every headroom and rate.
    for (const auto rate : { 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 192000.0 })
        for (int ms = 0; ms <= halvestra::SyncSettings::largestHeadroomMs; ++ms)
            ASSERT_EQ (halvestra::delayInSamples (note, {}, halvestra::DelayBase { (double) ms, true }, 0, rate),
                       (halvestra::SyncSettings { true, ms }.latencySamples (rate)))
                << ms << " ms at " << rate;
}

TEST (DelayModel, EarliestNoteIsTheOneTheRulesPullFurthest)
{
    halvestra::NoteRecords records {};
    EXPECT_EQ (halvestra::earliestNote (records, false).offsetMs, 0.0);

    records[42] = record().high (127, -40).center (64, 0).low (0, 0).randomBetween (-10, 10).gain (200);
    records[38] = record().high (127, -60).center (64, -60).low (0, -60);
    EXPECT_EQ (halvestra::earliestNote (records, false).note, 42);
    EXPECT_EQ (halvestra::earliestNote (records, false).offsetMs, -100.0);

    // highV below centerV: the segment from lowV extrapolates on to velocity 127.
    records[50] = record().high (0, 0).center (64, -30).low (60, 30);
    EXPECT_EQ (halvestra::earliestNote (records, false).note, 50);
    EXPECT_EQ (halvestra::earliestNote (records, false).offsetMs, -975.0);

    // In C1 mode every key plays note 36's settings.
    records[36] = record().high (127, -5).center (64, -5).low (0, -5);
    EXPECT_EQ (halvestra::earliestNote (records, true).note, 36);
    EXPECT_EQ (halvestra::earliestNote (records, true).offsetMs, -5.0);
}

TEST (DelayModel, RepeatDrawsFollowTheTimelineNotTheBlockOrTheRate)
{
    using halvestra::TimelineDraws;
    using halvestra::TimelinePosition;
    const uint8_t noteOn[] = { 0x99, 38, 100 }, noteOff[] = { 0x89, 38, 0 }, otherKey[] = { 0x99, 42, 100 };

    // One event's tick at 1.5 quarters, as blocks of different sizes at two rates see it from their
    // own starts (120 BPM): the same tick however the host cuts its blocks.
    for (const auto rate : { 44100.0, 96000.0 })
        for (const auto blockSize : { 64, 512, 2048 })
        {
            const auto ticksPerSample = 2.0 * halvestra::timelineTicksPerQuarter / rate;
            const auto eventSample = (int64_t) std::llround (1.5 * rate / 2.0);
            const auto blockStart = eventSample / blockSize * blockSize;
            const TimelinePosition block { true, (double) blockStart * ticksPerSample, ticksPerSample };
            EXPECT_EQ (TimelineDraws::tickOf (block, eventSample - blockStart), 1440) << rate << " Hz, " << blockSize;
        }

    // A block that plays on over the end of a loop (0 to 8 quarters) goes on from the loop's start; one
    // that starts beyond the loop's end plays on.
    const TimelinePosition wrapping { true, 7600.0, 1.0, true, 0.0, 7680.0 };
    const TimelinePosition pastTheLoop { true, 8000.0, 1.0, true, 0.0, 7680.0 };

    for (const auto& [block, offset, tick] : { std::tuple (wrapping, 79, 7679), std::tuple (wrapping, 80, 0),
                                               std::tuple (wrapping, 100, 20), std::tuple (pastTheLoop, 100, 8100) })
        EXPECT_EQ (TimelineDraws::tickOf (block, offset), tick) << block.startTick << " + " << offset;

    // The same event at the same place draws the same on every pass; anything else that differs draws anew.
    TimelineDraws draws;
    const auto first = draws.next (7, noteOn, 3, 1440, 1000);
    const auto secondPass = draws.next (7, noteOn, 3, 1440, 500000);
    EXPECT_EQ (first, secondPass);
    EXPECT_EQ (first, TimelineDraws::drawAt (7, true, 9, 38, 1440, 0));

    // A note-off of the key at the same sample (as hosts send at loop points) leaves the note-on's draw alone.
    draws.next (7, noteOff, 3, 1440, 900000);
    EXPECT_EQ (draws.next (7, noteOn, 3, 1440, 900000), first);

    // A second note-on of the key at the same sample is counted and draws its own.
    EXPECT_NE (draws.next (7, noteOn, 3, 1440, 900000), first);

    std::set<int> others { first };

    for (const auto draw :
         { TimelineDraws::drawAt (8, true, 9, 38, 1440, 0), TimelineDraws::drawAt (7, true, 9, 38, 1441, 0),
           TimelineDraws::drawAt (7, true, 8, 38, 1440, 0), TimelineDraws::drawAt (7, true, 9, 39, 1440, 0),
           TimelineDraws::drawAt (7, false, 9, 38, 1440, 0), draws.next (7, otherKey, 3, 1440, 900000) })
        others.insert (draw);

    EXPECT_EQ (others.size(), 7u);

    // Draws spread over the whole range the delay model maps into milliseconds.
    int below = 0;

    for (int64_t tick = 0; tick < 10000; ++tick)
        below += TimelineDraws::drawAt (1, true, 0, 36, tick, 0) < halvestra::drawMax / 2 ? 1 : 0;

    EXPECT_NEAR (below, 5000, 250);
}

TEST (DelayModel, DrawsAreTheSameOnEveryPlatform)
{
    // Draws as builds on Linux and macOS have always made them: a saved seed keeps its groove, and a
    // platform whose RAND_MAX is smaller plays the same.
    struct Case
    {
        const char* what;
        int draw, expected;
    };

    halvestra::DrawGenerator generator (42);
    using halvestra::TimelineDraws;

    const Case cases[] = {
        { "generator, first draw", generator.next(), 833678567 },
        { "generator, second draw", generator.next(), 269001649 },
        { "generator, third draw", generator.next(), 2087809963 },
        { "timeline, kick at the start", TimelineDraws::drawAt (20261217u, true, 9, 36, 0, 0), 843719517 },
        { "timeline, snare note-off", TimelineDraws::drawAt (20261217u, false, 9, 38, 1920, 0), 887723296 },
        { "timeline, fourth of its key at once", TimelineDraws::drawAt (1u, true, 0, 42, 123456789, 3), 1657208374 },
        { "timeline, before the start", TimelineDraws::drawAt (0xffffffffu, true, 15, 127, -480, 0), 1515563866 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (c.draw, c.expected) << c.what;
}

TEST (DelayModel, TheOffsetAtAVelocityIsWhatTheAudioPathDelaysANoteBy)
{
    // At 1000 Hz a sample is a millisecond; a headroom of 1000 ms keeps every offset whole.
    const halvestra::DelayBase headroom { 1000.0, true };
    const GuiParams cases[] = {
        record().high (120, 15).center (80, 0).low (30, -12).randomBetween (6, -6),
        record().high (100, 40).center (90, -30).low (20, 5).randomBetween (-3, 9).gain (300),
        record().high (60, -20).center (80, 10).low (100, 0).randomBetween (0, 0).gain (50),
    };

    for (const auto& params : cases)
        for (int velocity = 1; velocity < 128; ++velocity)
        {
            const uint8_t noteOn[] = { 0x99, 38, (uint8_t) velocity };
            const auto stamp = halvestra::makeTimeStamp (noteOn, 3, false);
            const auto offset = halvestra::offsetAtVelocity (velocity, params);
            const auto at = [&] (int randomMs)
            { return (double) halvestra::delayInSamples (stamp, params, headroom, randomMs, 1000.0) - 1000.0; };

            EXPECT_NEAR (offset.centreMs, at (0), 0.5) << velocity;
            EXPECT_NEAR (offset.earliestMs, at (std::min (params.minMs, params.maxMs)), 0.5) << velocity;
            EXPECT_NEAR (offset.latestMs, at (std::max (params.minMs, params.maxMs)), 0.5) << velocity;
        }
}
