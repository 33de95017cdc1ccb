// The delay of one event as the processor works it out: the host's play head and sample
// rates, the prepared rate and a given draw, through the delay model's calculateDelayTime.

#include "ProcessorProbe.h"
#include "TestSupport.h"
#include "plugin/HostTiming.h"
#include "plugin/PluginProcessor.h"

#include <gtest/gtest.h>

#include <limits>

using namespace halvestra::test;

namespace
{
    // Straight segments join the three velocity and ms points, and a random part of -5 to 5 ms is
    // added. Velocity 100 lies halfway from 80 to 120 and gets 10 ms; draw 7 adds -5 + 7 = 2 ms.
    // The first case therefore expects 512 ms, or 24576 samples at 48 kHz.
    const GuiParams workedRecord = record().high (120, 20).center (80, 0).low (40, -20).randomBetween (-5, 5);

    struct DelayCase
    {
        const char* what;
        GuiParams params;
        bool isNote;
        int velocity;
        // A raw draw, not ms: it wraps around the number of values in the random range. With min
        // and max given as 3 and -3 the range is still the seven values -3 to 3, and draw 100
        // gives -3 + 100 % 7 = -1 ms.
        int draw;
        double sampleRate;
        std::optional<double> bpm; // nullopt: no play head at all
        int64_t expectedSamples;
    };

    // (-150 - 50) * 3 = -600 ms reaches back past the 500 ms beat, so the plain beat is expected.
    // With the random part at -16 it is -166 * 3 = -498 ms, which leaves 2 ms, or 96 samples.
    const GuiParams allMinus150 =
        record().high (127, -150).center (100, -150).low (0, -150).randomBetween (-50, -50).gain (300);
}

// Each case goes through calculateDelayTime at the processor's beat from a host play head and
// the framework's sample rate, at its prepared rate, with the case's draw.
TEST (DelayTime, WorkedExamplesAndFurtherCases)
{
    // Truncation applies to the step from a segment's lower point, not to the finished offset.
    // Velocity 41 is 0.5 ms above the -20 of velocity 40 and stays at -20; with a low delay of 30
    // the step is -0.75 and the offset stays at 30, where rounding down would give 29. The
    // note-off of velocity 0 takes nothing from the points: its 495 ms is the beat and the draw's
    // -5.
    const DelayCase cases[] = {
        { "note-on 100, draw 7", workedRecord, true, 100, 7, 48000.0, 120.0, 24576 },
        { "note-on 127, draw 0", workedRecord, true, 127, 0, 48000.0, 120.0, 24720 },
        { "note-on 60, draw 0", workedRecord, true, 60, 0, 48000.0, 120.0, 23280 },
        { "note-on 81 truncates", workedRecord, true, 81, 0, 48000.0, 120.0, 23760 },
        { "note-on 41, draw 10", workedRecord, true, 41, 10, 48000.0, 120.0, 23280 },
        { "note-off velocity 0", workedRecord, true, 0, 0, 48000.0, 120.0, 23760 },
        { "controller", GuiParams {}, false, -1, 3, 48000.0, 120.0, 24000 },
        { "truncation toward zero on the low segment",
          record (workedRecord).with (&GuiParams::lowD, 30).randomBetween (0, 0), true, 41, 0, 48000.0, 120.0, 25440 },
        { "44.1 kHz, min above max, gain 150",
          record().high (127, 30).center (100, 10).low (20, -10).randomBetween (3, -3).gain (150), true, 100, 100,
          44100.0, 120.0, 22645 },
        { "offset before the beat start is dropped", allMinus150, true, 100, 0, 48000.0, 120.0, 24000 },
        { "offset just inside the beat is kept", record (allMinus150).randomBetween (-16, -16), true, 100, 0, 48000.0,
          120.0, 96 },
        { "no play head, half a sample rounds away from zero", record().with (&GuiParams::centerD, 5), true, 100, 0,
          44100.0, std::nullopt, 221 },
        { "no play head, negative offset gives no delay", record().with (&GuiParams::centerD, -150), true, 100, 0,
          44100.0, std::nullopt, 0 },
        { "no play head, controller passes undelayed", GuiParams {}, false, -1, 0, 44100.0, std::nullopt, 0 },
        { "gain 0 leaves exactly one beat", record (workedRecord).gain (0), true, 127, 9, 48000.0, 120.0, 24000 },
        { "tempo 100 gives 600 ms", GuiParams {}, true, 64, 0, 48000.0, 100.0, 28800 },
    };

    for (const auto& c : cases)
    {
        HalvestraAudioProcessor processor;
        TestPlayHead playHead;
        playHead.bpm = c.bpm;
        // Without a play head the beat is 0 ms and only the offset is left: 5 ms at 44.1 kHz is
        // 220.5 samples, rounded to 221.
        prepare (processor, c.bpm.has_value() ? &playHead : nullptr, c.sampleRate);

        const TimeStamp stamp { c.isNote, c.isNote ? 60 : -1, c.velocity };
        EXPECT_EQ (ProcessorProbe::calculateDelayTime (processor, stamp, c.params, c.draw), c.expectedSamples)
            << c.what;
    }
}

TEST (DelayTime, AnInstanceTakesExactlyOneDrawPerEventFromItsOwnGenerator)
{
    // The policy's due positions match the rule given the generator's draws one by one, notes and
    // other events alike, only if every event takes exactly one.
    juce::Random random (8);
    halvestra::NoteRecords records;

    for (auto& record : records)
        record = randomGuiParams (random, true);

    halvestra::DelayPolicy policy;
    policy.reseed (42);
    // Seeded like the policy, this generator gives the same sequence as long as both are asked
    // equally often. One draw too many or too few shifts all that follow, so a later comparison
    // fails.
    halvestra::DrawGenerator draws (42);
    const halvestra::BlockTiming block { { 500.0, false }, 48000.0, false, {}, 0, false, 0, {} };

    for (int i = 0; i < 1000; ++i)
    {
        const auto message = randomChannelMessage (random);
        const auto stamp = halvestra::makeTimeStamp (message.getRawData(), message.getRawDataSize(), false);
        const auto expected = halvestra::calculateDelayTime (stamp, halvestra::recordFor (records, stamp.noteNumber),
                                                             block.base, block.sampleRate, draws.next());
        ASSERT_EQ (policy.dueOf (message.getRawData(), message.getRawDataSize(), 0, block, records), expected)
            << i << ": " << message.getDescription();
    }

    // With repeat on the timeline, a note's draw is where it stands; anything else keeps drawing in turn.
    const halvestra::BlockTiming onTimeline {
        { 500.0, false }, 48000.0, false, { true, 960.0, 0.04 }, 1000, true, 77, {}
    };

    // Both generators go on from where the first loop left them and must still be in step. Here
    // only events that are not notes advance them.
    for (int i = 0; i < 1000; ++i)
    {
        const auto message = randomChannelMessage (random);
        const auto* bytes = message.getRawData();
        const auto stamp = halvestra::makeTimeStamp (bytes, message.getRawDataSize(), false);
        // The block starts at sample 1000 and tick 960, so event i is at offset i. At 0.04 ticks a
        // sample (960 ticks over a beat's 24000 samples), 25 samples make one tick.
        const auto tick = halvestra::TimelineDraws::tickOf (onTimeline.timeline, i);
        // isNoteOn() is false for a note-on of velocity 0, so its draw is looked up as a
        // note-off's. A note must not call draws.next(), or the two generators would drift apart.
        const auto draw = stamp.isNote
            ? halvestra::TimelineDraws::drawAt (77, message.isNoteOn(), bytes[0] & 0xf, bytes[1], tick, 0)
            : draws.next();
        const auto expected = halvestra::calculateDelayTime (stamp, halvestra::recordFor (records, stamp.noteNumber),
                                                             onTimeline.base, onTimeline.sampleRate, draw);
        ASSERT_EQ (policy.dueOf (bytes, message.getRawDataSize(), 1000 + i, onTimeline, records), 1000 + i + expected)
            << i << ": " << message.getDescription();
    }
}

TEST (DelayTime, OneBeatFallsBackWhereTheHostGivesNoTiming)
{
    struct Step
    {
        const char* what;
        bool hasPlayHead, hasPosition;
        // NaN compares false with both limits, so a check that only rejects values below 1 or
        // above 999 would let it through.
        std::optional<double> bpm;
        double hostRate, expectedMs;
    };

    // In this order, so that the audio thread's beat, kept from block to block, must follow every change.
    const Step steps[] = {
        { "no play head", false, true, 120.0, 48000.0, 0.0 },
        { "no position", true, false, 120.0, 48000.0, 0.0 },
        { "no tempo in the position", true, true, std::nullopt, 48000.0, 500.0 },
        { "a tempo of 0 is none: 120 before any", true, true, 0.0, 48000.0, 500.0 },
        { "NaN is none", true, true, std::numeric_limits<double>::quiet_NaN(), 48000.0, 500.0 },
        { "below 1 BPM is none", true, true, 0.999, 48000.0, 500.0 },
        { "above 999 BPM is none", true, true, 999.5, 48000.0, 500.0 },
        { "1 BPM", true, true, 1.0, 48000.0, 60000.0 },
        { "999 BPM", true, true, 999.0, 48000.0, 60000.0 / 999.0 },
        { "a host rate of 0", true, true, 120.0, 0.0, 0.0 },
        { "120 BPM", true, true, 120.0, 44100.0, 500.0 },
        { "no position again", true, false, 120.0, 44100.0, 0.0 },
        { "120 BPM again", true, true, 120.0, 44100.0, 500.0 },
        { "90 BPM", true, true, 90.0, 44100.0, 60.0 / 90.0 * 1000.0 },
    };

    TestPlayHead playHead;
    // One reader serves all the steps. The unusable tempos stand before the first usable one, so
    // their 500 ms is what a reader that has met no tempo yet must give.
    halvestra::BeatLength beatLength;

    for (const auto& step : steps)
    {
        playHead.hasPosition = step.hasPosition;
        playHead.bpm = step.bpm;
        auto* head = step.hasPlayHead ? &playHead : nullptr;

        EXPECT_DOUBLE_EQ (halvestra::oneBeatMs (head, step.hostRate), step.expectedMs) << step.what;
        EXPECT_DOUBLE_EQ (beatLength.read (head, step.hostRate), step.expectedMs) << step.what;
    }
}

TEST (DelayTime, ProcessorRateOfZeroGivesNoDelay)
{
    HalvestraAudioProcessor processor;
    TestPlayHead playHead;
    prepare (processor, &playHead, 0.0);

    // At a rate of 0 no length of time has any samples, so a note with an offset and a default
    // event both come out at 0.
    EXPECT_EQ (ProcessorProbe::calculateDelayTime (processor, { true, 60, 100 }, workedRecord, 0), 0);
    EXPECT_EQ (ProcessorProbe::calculateDelayTime (processor, {}, GuiParams {}, 0), 0);
}
