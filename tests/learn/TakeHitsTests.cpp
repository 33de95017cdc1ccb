/*
 * Checks how far each hit of a take lies from a grid line or from a reference take's hit, in
 * milliseconds, and which hits are left out of the measure. The takes are built in memory as MIDI
 * files with note-ons at chosen ticks and read through takeOf(), so an expected offset is a number
 * of ticks times the length of a tick at the tempo in force. Grid names and the comparison of
 * tempo maps are checked on their own.
 */
#include "learn/Grid.h"
#include "learn/GridPairing.h"
#include "learn/ReferencePairing.h"
#include "learn/TakeHits.h"
#include "plugin/MidiTakeFile.h"

#include <gtest/gtest.h>

using namespace halvestra::learn;
using halvestra::takeOf;

namespace
{
    /** A one-track take at 480 ticks per quarter: 120 BPM from the start, 90 BPM from bar 2. */
    MidiTake takeWithTempoChange (const std::vector<std::tuple<int, int, int>>& notesAtTicks)
    {
        juce::MidiMessageSequence track;
        track.addEvent (juce::MidiMessage::tempoMetaEvent (500000), 0.0);
        // Tempo events give microseconds per quarter: 500000 is 120 BPM and 666667 is 90. Tick
        // 1920 is four quarters of 480, the end of the first 4/4 bar.
        track.addEvent (juce::MidiMessage::tempoMetaEvent (666667), 1920.0);

        for (const auto& [tick, note, velocity] : notesAtTicks)
            track.addEvent (juce::MidiMessage::noteOn (10, note, (juce::uint8) velocity), (double) tick);

        track.updateMatchedPairs();
        juce::MidiFile file;
        file.setTicksPerQuarterNote (480);
        file.addTrack (track);
        return takeOf (file);
    }

    // About 1.042 ms and 1.389 ms, so six ticks late is 6.25 ms before the tempo change and five
    // ticks late is 6.94 ms after it.
    constexpr double msPerTickAt120 = 500.0 / 480.0;
    constexpr double msPerTickAt90 = 666.667 / 480.0;
}

TEST (TakeHits, GridsParseAsBeatsBetweenLines)
{
    EXPECT_EQ (parseGrid ("1/4"), 1.0);
    EXPECT_EQ (parseGrid ("1/8"), 0.5);
    EXPECT_EQ (parseGrid ("1/16"), 0.25);
    EXPECT_EQ (parseGrid ("1/32"), 0.125);
    EXPECT_EQ (parseGrid ("1/8t"), 1.0 / 3.0);
    EXPECT_EQ (parseGrid ("1/16t"), 1.0 / 6.0);

    for (const auto* bad : { "", "16", "1/7", "1/16 swing", "1/64", "quarter" })
        EXPECT_FALSE (parseGrid (bad).has_value()) << bad;
}

TEST (TakeHits, EachHitIsMeasuredFromTheNearestLineAtTheTakesOwnTempo)
{
    // (tick, note, velocity): late and early around lines before and after the tempo change.
    const auto take = takeWithTempoChange (
        { { 246, 38, 100 }, { 474, 36, 90 }, { 1925, 42, 70 }, { 2395, 38, 60 }, { 600, 40, 0 } });

    struct Case
    {
        double beatsPerLine;
        // In order of time, positive for a late hit and negative for an early one.
        std::vector<double> offsetsMs;
    };
    // Lines half a beat apart fall every 240 ticks and a sixth apart every 80, so 246 is 6 late on
    // both. On whole beats it lies 246 after tick 0 but 234 before tick 480, and so counts as 234
    // early.
    const Case cases[] = {
        { 0.5, { 6 * msPerTickAt120, -6 * msPerTickAt120, 5 * msPerTickAt90, -5 * msPerTickAt90 } },
        { 1.0 / 6.0, { 6 * msPerTickAt120, -6 * msPerTickAt120, 5 * msPerTickAt90, -5 * msPerTickAt90 } },
        { 1.0, { -234 * msPerTickAt120, -6 * msPerTickAt120, 5 * msPerTickAt90, -5 * msPerTickAt90 } },
    };

    for (const auto& c : cases)
    {
        const auto hits = hitsAgainstGrid (take, c.beatsPerLine).hits;
        ASSERT_EQ (hits.size(), c.offsetsMs.size()) << "a note-on of velocity 0 is a note-off";

        for (size_t i = 0; i < hits.size(); ++i)
            EXPECT_NEAR (hits[i].offsetMs, c.offsetsMs[i], 0.01) << "grid " << c.beatsPerLine << ", hit " << i;
    }

    // The length of a tick is kept for each hit: the first lies before the tempo change, the
    // third, at tick 1925, after it.
    const auto hits = hitsAgainstGrid (take, 0.25).hits;
    EXPECT_EQ (hits[0].note, 38);
    EXPECT_EQ (hits[0].velocity, 100);
    EXPECT_NEAR (hits[0].tickMs, msPerTickAt120, 1.0e-6);
    EXPECT_NEAR (hits[2].tickMs, msPerTickAt90, 1.0e-3);
}

TEST (TakeHits, AReferencePairsEachHitWithItsNearestCounterpartOfTheSameNote)
{
    const auto reference = takeWithTempoChange ({ { 0, 36, 100 }, { 240, 38, 100 }, { 480, 36, 100 } });
    const auto take = takeWithTempoChange (
        { { 10, 36, 90 }, { 230, 38, 80 }, { 250, 36, 70 }, { 470, 36, 60 }, { 300, 50, 60 }, { 310, 50, 60 } });

    const auto pairing = hitsAgainstReference (take, reference);
    // Only four of the six hits are listed. The two of note 50 have no counterpart in the
    // reference and are counted by note instead.
    ASSERT_EQ (pairing.hits.size(), 4u);

    // The kick at 250 is nearer the reference's kick at 480 than the one at 0, but too far from
    // either (more than a share of the kicks' spacing) to say which it belongs to.
    const double expected[] = { 10 * msPerTickAt120, -10 * msPerTickAt120, -230 * msPerTickAt120,
                                -10 * msPerTickAt120 };
    // A hit that is too far keeps its place and its offset, here -230 ticks or about -240 ms, and
    // is only marked as left out.
    const LeftOut leftOut[] = { LeftOut::no, LeftOut::no, LeftOut::far, LeftOut::no };

    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_NEAR (pairing.hits[i].offsetMs, expected[i], 0.01) << i;
        EXPECT_EQ (pairing.hits[i].leftOut, leftOut[i]) << i;
    }

    EXPECT_EQ (pairing.unpairedByNote, (std::map<int, int> { { 50, 2 } }));
    EXPECT_EQ (pairing.bestShiftMs, 0.0);
}

namespace
{
    /** A one-track take at 480 ticks per quarter and 120 BPM: a sixteenth is 120 ticks, 125 ms. */
    MidiTake takeAt120 (const std::vector<std::tuple<int, int, int>>& notesAtTicks)
    {
        juce::MidiMessageSequence track;
        track.addEvent (juce::MidiMessage::tempoMetaEvent (500000), 0.0);

        for (const auto& [tick, note, velocity] : notesAtTicks)
            track.addEvent (juce::MidiMessage::noteOn (10, note, (juce::uint8) velocity), (double) tick);

        juce::MidiFile file;
        file.setTicksPerQuarterNote (480);
        file.addTrack (track);
        return takeOf (file);
    }
}

TEST (TakeHits, ADrumPlayedConsistentlyNearlyHalfAStepEarlyIsMeasuredEarly)
{
    // A pedal hat 0.45 of a sixteenth early (54 ticks) on every sixteenth of two bars, give or take
    // 6 ticks, beside a kick on the beat.
    std::vector<std::tuple<int, int, int>> notes;

    for (int step = 1; step <= 32; ++step)
    {
        // The scatter runs through 0, 6 and -6 ticks. Step 3 lands on 360 - 54 - 6 = 300, exactly
        // halfway between the lines at 240 and 360, so its distance alone can't tell early from
        // late; the expected answer follows the drum's other hits.
        notes.push_back ({ step * 120 - 54 + (step % 3 - 1) * 6, 44, 70 });

        if (step % 4 == 0)
            notes.push_back ({ step * 120, 36, 100 });
    }

    const auto pairing = hitsAgainstGrid (takeAt120 (notes), 0.25);
    EXPECT_NEAR (pairing.stepMs, 125.0, 1.0e-9);

    for (const auto& hit : pairing.hits)
    {
        const auto expected = hit.note == 44 ? -54.0 * msPerTickAt120 : 0.0;
        // The tolerance is the 6 ticks of scatter and a hair more. A hit given to the line before
        // it would be off by over 100 ticks.
        EXPECT_NEAR (hit.offsetMs, expected, 6.01 * msPerTickAt120) << hit.note << " at " << hit.seconds;
        EXPECT_EQ (hit.leftOut, LeftOut::no) << hit.note << " at " << hit.seconds;
    }
}

TEST (TakeHits, FlamsDragsAndHitsBetweenLinesAreLeftOut)
{
    // A snare on every beat; before two of them soft grace notes (a flam, a drag of two), and one
    // hit between two lines.
    const auto pairing = hitsAgainstGrid (takeAt120 ({ { 0, 38, 100 },
                                                       { 470, 38, 40 },
                                                       { 480, 38, 100 },
                                                       { 940, 38, 40 },
                                                       { 950, 38, 45 },
                                                       { 960, 38, 100 },
                                                       { 1440, 38, 100 },
                                                       { 1920, 38, 100 },
                                                       { 2460, 38, 100 } }),
                                          0.25);

    // A reason that never came up reads as 0 through the subscript, so a missing one fails the
    // count below.
    std::map<LeftOut, int> counts;
    std::vector<double> keptMs;

    for (const auto& hit : pairing.hits)
    {
        ++counts[hit.leftOut];

        if (hit.leftOut == LeftOut::no)
            keptMs.push_back (hit.offsetMs);
    }

    EXPECT_EQ (counts[LeftOut::doubled], 3) << "the grace notes";
    EXPECT_EQ (counts[LeftOut::far], 1) << "the hit at 2460, 0.5 of a step from its lines";
    // Exact equality holds because the five main strokes lie on multiples of 120 ticks.
    EXPECT_EQ (keptMs, std::vector<double> (5, 0.0)) << "the main strokes stay";
}

TEST (TakeHits, TempoMapsCompareBeatForBeat)
{
    // Changes are placed in beats and turned into ticks by the file's own resolution: beat 16 is
    // tick 7680 at 480 a quarter and 1536 at 96. A tempo is rounded to whole microseconds, 434783
    // for 138 BPM, in the same way in both takes.
    const auto withTempi = [] (int ticksPerQuarter, const std::vector<std::pair<double, double>>& beatsAndBpm)
    {
        juce::MidiMessageSequence track;

        for (const auto& [beat, bpm] : beatsAndBpm)
            track.addEvent (juce::MidiMessage::tempoMetaEvent (juce::roundToInt (60.0e6 / bpm)),
                            beat * ticksPerQuarter);

        track.addEvent (juce::MidiMessage::noteOn (10, 36, (juce::uint8) 90), 0.0);
        juce::MidiFile file;
        file.setTicksPerQuarterNote (ticksPerQuarter);
        file.addTrack (track);
        return takeOf (file);
    };

    const auto take = withTempi (480, { { 0.0, 138.0 }, { 16.0, 140.0 } });
    EXPECT_TRUE (haveSameTempoMap (take, withTempi (96, { { 0.0, 138.0 }, { 16.0, 140.0 } })));
    // The maps differ by a missing change, by the first tempo and by the beat of the change, one
    // at a time.
    EXPECT_FALSE (haveSameTempoMap (take, withTempi (480, { { 0.0, 138.0 } })));
    EXPECT_FALSE (haveSameTempoMap (take, withTempi (480, { { 0.0, 120.0 }, { 16.0, 140.0 } })));
    EXPECT_FALSE (haveSameTempoMap (take, withTempi (480, { { 0.0, 138.0 }, { 12.0, 140.0 } })));
    // MIDI takes 120 BPM where a file sets no tempo, so a take without an event matches one that
    // states it; hasTempoEvent() is what tells the two apart.
    EXPECT_TRUE (haveSameTempoMap (withTempi (480, {}), withTempi (480, { { 0.0, 120.0 } })));
    EXPECT_FALSE (hasTempoEvent (withTempi (480, {})));
}
