/*
 * Checks how a take's note-ons become timing offsets in milliseconds, first against a regular
 * grid, then against a second take. Input is built in memory by one helper, whose tempo change
 * gives the same tick distance two different lengths in time. Expected offsets are worked out in
 * ticks and scaled by the tempo at the hit; positive means late.
 */
#include "TakeHits.h"

#include <gtest/gtest.h>

using namespace halvestra::host;

namespace
{
    /** A one-track take at 480 ticks per quarter: 120 BPM from the start, 90 BPM from bar 2. */
    juce::MidiFile takeWithTempoChange (const std::vector<std::tuple<int, int, int>>& notesAtTicks)
    {
        juce::MidiMessageSequence track;
        track.addEvent (juce::MidiMessage::tempoMetaEvent (500000), 0.0);
        track.addEvent (juce::MidiMessage::tempoMetaEvent (666667), 1920.0);

        // addEvent inserts by timestamp, so notes may be listed in any order; the hits expected
        // below follow time, not the list.
        for (const auto& [tick, note, velocity] : notesAtTicks)
            track.addEvent (juce::MidiMessage::noteOn (10, note, (juce::uint8) velocity), (double) tick);

        track.updateMatchedPairs();
        juce::MidiFile file;
        file.setTicksPerQuarterNote (480);
        file.addTrack (track);
        return file;
    }

    constexpr double msPerTickAt120 = 500.0 / 480.0;
    constexpr double msPerTickAt90 = 666.667 / 480.0;
}

TEST (TakeHits, GridsParseAsBeatsBetweenLines)
{
    // A grid of 1/n is 4/n of a beat, and a triplet takes two thirds of that: 4/8 * 2/3 = 1/3.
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
        std::vector<double> offsetsMs;
    };
    // The lines lie 240, 80 and 480 ticks apart. Tick 246 is 6 late after 240, but on the quarter
    // grid it is nearer 480 than 0, so it becomes 234 early.
    const Case cases[] = {
        { 0.5, { 6 * msPerTickAt120, -6 * msPerTickAt120, 5 * msPerTickAt90, -5 * msPerTickAt90 } },
        { 1.0 / 6.0, { 6 * msPerTickAt120, -6 * msPerTickAt120, 5 * msPerTickAt90, -5 * msPerTickAt90 } },
        { 1.0, { -234 * msPerTickAt120, -6 * msPerTickAt120, 5 * msPerTickAt90, -5 * msPerTickAt90 } },
    };

    for (const auto& c : cases)
    {
        const auto hits = hitsAgainstGrid (take, c.beatsPerLine);
        ASSERT_EQ (hits.size(), c.offsetsMs.size()) << "a note-on of velocity 0 is a note-off";

        for (size_t i = 0; i < hits.size(); ++i)
            EXPECT_NEAR (hits[i].offsetMs, c.offsetsMs[i], 0.01) << "grid " << c.beatsPerLine << ", hit " << i;
    }

    const auto hits = hitsAgainstGrid (take, 0.25);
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

    // Pairing does not use up a reference note: the kick at 480 serves the hits at both 250 and
    // 470.
    const auto pairing = hitsAgainstReference (take, reference);
    ASSERT_EQ (pairing.hits.size(), 4u);

    // The kick at 250 is nearer the reference's kick at 480 than the one at 0.
    const double expected[] = { 10 * msPerTickAt120, -10 * msPerTickAt120, -230 * msPerTickAt120,
                                -10 * msPerTickAt120 };

    for (size_t i = 0; i < 4; ++i)
        EXPECT_NEAR (pairing.hits[i].offsetMs, expected[i], 0.01) << i;

    // Note 50 is absent from the reference, so its two hits are counted here and left out of the
    // hits; fully paired notes get no entry.
    EXPECT_EQ (pairing.unpairedByNote, (std::map<int, int> { { 50, 2 } }));
}
