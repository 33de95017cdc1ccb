/*
 * Checks the wording built from a LearnSummary: the line for one recording, the notes on grids and
 * short takes, and the full report that joins such notes. The describe functions are compared with
 * whole strings, while the full report is only searched for fragments, so the text around them may
 * change without breaking a test.
 */
#include "gui/LearnReport.h"

#include <gtest/gtest.h>

using halvestra::learn::LearnSummary;
using halvestra::learn::MeasuredTake;

TEST (LearnReport, ARecordingsLineSaysWhichStemsItsBleedCameFromAndWhatWasTooQuiet)
{
    struct Case
    {
        // A std::map iterates in key order, so hat.wav is named before snare.wav although the case
        // lists snare.wav first.
        std::map<std::string, int> bleedOf;
        juce::String said;
        int quiet = 0;
    };
    const Case cases[] = {
        { {}, "kick.wav (note 36): 64 onsets, 60 hits at -30.0 to -1.5 dB" },
        { { { "snare.wav", 4 } },
          "kick.wav (note 36): 64 onsets, 60 hits at -30.0 to -1.5 dB, 4 left out as bleed "
          "from snare.wav" },
        { { { "snare.wav", 3 }, { "hat.wav", 1 } },
          "kick.wav (note 36): 64 onsets, 60 hits at -30.0 to -1.5 dB, 4 left out as bleed (1 from hat.wav, 3 from "
          "snare.wav)" },
        { { { "snare.wav", 3 } },
          "kick.wav (note 36): 64 onsets, 60 hits at -30.0 to -1.5 dB, 3 left out as bleed from snare.wav, 1 too quiet "
          "to be hits",
          1 },
    };

    for (const auto& c : cases)
    {
        LearnSummary::Recording recording { "kick.wav", { 36 }, 64, 60, 0, 0, c.quiet, c.bleedOf, -30.0, -1.5 };

        // The total is stored apart from the counts per stem and has to equal their sum: 1 from
        // hat.wav and 3 from snare.wav make the 4 of the third case.
        for (const auto& [stem, count] : c.bleedOf)
            recording.bleed += count;

        EXPECT_EQ (halvestra::editor::describeRecording (recording), c.said);
    }
}

TEST (LearnReport, SaysWhichGridsWereFoundAndWhichTakesAreShort)
{
    const MeasuredTake found { "a.mid", "1/8t", true, 16 }, given { "b.mid", "1/16", false, 3 },
        alsoFound { "c.mid", "1/16", true, 8 };

    EXPECT_EQ (halvestra::editor::describeFoundGrids ({ found }),
               "grid: 1/8t, the one the take is played on (--grid chooses)");
    EXPECT_EQ (halvestra::editor::describeFoundGrids ({ found, alsoFound }),
               "grids: a.mid 1/8t, c.mid 1/16, the ones the takes are played on (--grid chooses)");
    EXPECT_EQ (halvestra::editor::describeFoundGrids ({ given }), "");
    EXPECT_EQ (halvestra::editor::describeShortTake (given), "b.mid: 3 bars, fewer than 4: its feel rests on few hits");

    LearnSummary summary;
    summary.takes = { given, alsoFound };
    const auto report = halvestra::editor::formatLearnReport (summary, 8);
    EXPECT_TRUE (report.contains ("b.mid: 3 bars, fewer than 4")) << report;
    EXPECT_FALSE (report.contains ("c.mid: 8 bars")) << report;
    // Only c.mid has a found grid, yet the line is plural and names the file, because the summary
    // holds two takes.
    EXPECT_TRUE (report.contains ("grids: c.mid 1/16, the ones the takes are played on")) << report;
}
