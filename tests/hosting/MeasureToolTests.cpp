// halvestra-host measure: learning judged on the half of each take it did not learn from, run as a
// user runs it, through the built module.

#include "MidiFiles.h"
#include "ToolTest.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>

using halvestra::test::runTool;

namespace
{
    /** Where a drum is played in a bar of 4/4 at 480 ticks a quarter: (tick, note, velocity). */
    using Pattern = std::vector<std::tuple<int, int, int>>;

    const Pattern rockBeat { { 0, 36, 110 },   { 960, 36, 90 },  { 480, 38, 100 }, { 1440, 38, 120 }, { 0, 42, 80 },
                             { 240, 42, 50 },  { 480, 42, 80 },  { 720, 42, 50 },  { 960, 42, 80 },   { 1200, 42, 50 },
                             { 1440, 42, 80 }, { 1680, 42, 50 }, { 600, 38, 30 },  { 1800, 38, 30 } };

    /** How late a drummer plays a note at a velocity, in ms. */
    using Feel = std::function<double (int note, int velocity)>;

    /** Bars of a pattern at 120 BPM (a tick is 500/480 ms), each hit played `feel` late and scattered
        by up to `scatterMs`. */
    juce::MidiFile playPattern (const Pattern& pattern, int bars, const Feel& feel, double scatterMs)
    {
        juce::MidiMessageSequence track;
        track.addEvent (juce::MidiMessage::tempoMetaEvent (500000), 0.0);
        std::mt19937 generator (11);
        std::uniform_real_distribution<double> scatter (-scatterMs, scatterMs);
        constexpr auto ticksPerMs = 480.0 / 500.0;

        for (int bar = 0; bar < bars; ++bar)
        {
            for (const auto& [tick, note, velocity] : pattern)
            {
                const auto at = 1920.0 * (bar + 1) + tick
                    + std::round ((feel (note, velocity) + scatter (generator)) * ticksPerMs);
                track.addEvent (juce::MidiMessage::noteOn (10, note, (juce::uint8) velocity), at);
                track.addEvent (juce::MidiMessage::noteOff (10, note), at + 60.0);
            }
        }

        track.updateMatchedPairs();
        juce::MidiFile file;
        file.setTicksPerQuarterNote (480);
        file.addTrack (track);
        return file;
    }

    /** Soft strokes late and loud ones early, as many drummers play: a lean no one constant per drum holds. */
    double leansWithVelocity (int note, int velocity)
    {
        return (note == 36 ? 6.0 : 0.0) + (velocity < 60 ? 14.0 : velocity < 100 ? 0.0 : -10.0);
    }

    /** The cells of a table's row for a take and note ("all" for the take): take, note, grid, bars,
        hits, the three errors, shape, mean offset, learned shift, problem. */
    juce::StringArray rowOf (const juce::File& csv, const juce::String& take, const juce::String& note)
    {
        for (const auto& line : juce::StringArray::fromLines (csv.loadFileAsString()))
        {
            const auto cells = juce::StringArray::fromTokens (line, ",", "\"");

            if (cells[0] == take && cells[1] == note)
                return cells;
        }

        return {};
    }

    class MeasureTool : public halvestra::test::ToolTest
    {
    protected:
        juce::String write (const char* name, const juce::MidiFile& file) const
        {
            juce::String error;
            EXPECT_TRUE (halvestra::host::writeMidiFile (folder.getChildFile (name), file, error)) << error;
            return path (name);
        }
    };
}

TEST_F (MeasureTool, TheLearnedFeelLandsNearerWherePlayedThanNoShiftOrEachDrumsMean)
{
    write ("lean.mid", playPattern (rockBeat, 16, leansWithVelocity, 2.0));
    write ("on-grid.mid",
           playPattern (
               rockBeat, 16, [] (int, int) { return 0.0; }, 0.0));
    const auto csv = folder.getChildFile ("errors.csv");

    const auto run = runTool ({ "measure", module, folder.getFullPathName(), "--csv", csv.getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_TRUE (run.output.contains ("takes checked: 2 of 2")) << run.output;

    // Played on the lines: every way lands where it was played.
    EXPECT_TRUE (run.output.contains (
        "on-grid.mid: 1/16, 16 bars, 112 hits judged: no shift 0.00 ms, drum mean 0.00 ms, learned 0.00 ms"))
        << run.output;

    // The second half of sixteen bars: eight bars of fourteen hits, judged.
    const auto take = rowOf (csv, "lean.mid", "all");
    ASSERT_EQ (take.size(), 12) << csv.loadFileAsString();
    EXPECT_EQ (take[2], "1/16");
    EXPECT_EQ (take[3], "16");
    EXPECT_EQ (take[4], "112");
    const auto noShift = take[5].getDoubleValue(), drumMean = take[6].getDoubleValue(),
               learned = take[7].getDoubleValue();
    EXPECT_GT (noShift, 9.0);
    EXPECT_LT (drumMean, noShift);
    EXPECT_LT (learned, drumMean * 0.5) << csv.loadFileAsString();
    EXPECT_LT (learned, 3.0);

    // Per drum: the hi-hat's two velocities lean apart, which a line or curve learns and a constant cannot.
    const auto hats = rowOf (csv, "lean.mid", "42");
    ASSERT_EQ (hats.size(), 12);
    EXPECT_EQ (hats[4], "64");
    EXPECT_TRUE (hats[8] == "line" || hats[8] == "curve") << hats[8];
    EXPECT_LT (hats[7].getDoubleValue(), hats[6].getDoubleValue());
    EXPECT_TRUE (run.output.contains ("on which the learned feel lands more than 3 % further off than the better "
                                      "of no shift and the drum mean: 0 of 2"))
        << run.output;
}

TEST_F (MeasureTool, TakesThatCannotBeCheckedAreSaidAndTheOthersStillChecked)
{
    const auto take = write ("take.mid", playPattern (rockBeat, 8, leansWithVelocity, 2.0));
    const auto oneBar = write ("one-bar.mid", playPattern (rockBeat, 1, leansWithVelocity, 2.0));
    ASSERT_TRUE (folder.getChildFile ("notes.mid").replaceWithText ("this is not MIDI"));

    Pattern triplets { { 0, 36, 100 }, { 480, 38, 100 } };

    for (int tick = 0; tick < 1920; tick += 160)
        triplets.push_back ({ tick, 42, 70 });

    const auto swung = write ("triplets.mid",
                              playPattern (
                                  triplets, 8, [] (int, int) { return 0.0; }, 2.0));
    const auto empty = folder.getChildFile ("empty");
    ASSERT_TRUE (empty.createDirectory());

    struct Case
    {
        juce::StringArray args;
        int exitCode;
        juce::StringArray said;
    };
    const Case cases[] = {
        { { "measure", module, folder.getFullPathName() },
          0,
          { "takes checked: 2 of 4", "one-bar.mid: not checked: fewer than 2 bars",
            "notes.mid: not checked: not a Standard MIDI File", "triplets.mid: 1/8t, 8 bars" } },
        { { "measure", module, swung, "--grid", "1/16" },
          1,
          { "triplets.mid: not checked: the first half: the grid 1/16 does not fit triplets.mid",
            "no take could be checked" } },
        { { "measure", module, take, "--grid", "1/16" }, 0, { "take.mid: 1/16, 8 bars, 56 hits judged" } },
        { { "measure", module, empty.getFullPathName() }, 1, { "no MIDI files (.mid) in" } },
        { { "measure", module, take, "--grid", "1/7" }, 2, { "bad value for --grid: \"1/7\"" } },
        { { "measure", module }, 2, { "measure needs BUNDLE and a folder of takes" } },
        { { "measure", module, take, "--csv", take }, 1, { "the table " + take + " is a take" } },
    };

    for (const auto& c : cases)
    {
        const auto run = runTool (c.args);
        EXPECT_EQ (run.exitCode, c.exitCode) << c.args.joinIntoString (" ") << "\n" << run.output;

        for (const auto& said : c.said)
            EXPECT_TRUE (run.output.contains (said)) << said << "\n" << run.output;
    }
}

TEST_F (MeasureTool, ChecksRealDrummersTakes)
{
    // Real takes, where they are at hand (a fresh clone has none).
    const juce::File takes (HALVESTRA_SHARED_TAKES);

    if (! takes.isDirectory())
        GTEST_SKIP() << "no real takes at " << takes.getFullPathName();

    auto files = takes.getChildFile ("validation").findChildFiles (juce::File::findFiles, true, "*.mid");
    files.sort();
    ASSERT_GE (files.size(), 2);

    const auto run = runTool ({ "measure", module, files[0].getFullPathName(), files[1].getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_TRUE (run.output.contains ("takes checked: 2 of 2")) << run.output;
    EXPECT_TRUE (run.output.contains ("RMS error over all hits: no shift ")) << run.output;
}
