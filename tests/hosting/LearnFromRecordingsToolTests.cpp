// halvestra-host learn on recordings: drum stems and a mixed loop made from a real kit.

#include "DrumRecordings.h"
#include "MidiFiles.h"
#include "ToolTest.h"

#include <gtest/gtest.h>

#include <string_view>

using halvestra::test::breakpointCurve;
using halvestra::test::runTool;
using halvestra::test::runToolWithoutDisplay;
namespace drums = halvestra::test::drums;

namespace
{
    // Runs the tool's learn and snapshot commands on recordings made from a sampled drum kit, and
    // checks exit codes, messages and written files against what was really played. A test that
    // needs recordings first calls recordGroove, which fills `played` and writes the stems and the
    // loop into the fixture's folder, where the tool then finds them by path. The table of hits a
    // run writes is read back through rowsOf, and its rows are held against `played`. The test of
    // a MIDI take records nothing and reads an existing file instead.
    class LearnRecordingsTool : public halvestra::test::ToolTest
    {
    protected:
        // The tests repeat these values as text in the tool's arguments (--tempo 120, --start
        // 0.5), so a change here must be made there too, or the hits no longer fall on the grid
        // the tool is told of.
        static constexpr double bpm = 120.0, start = 0.5;

        /** Writes a groove's stems (kick.wav, snare.wav, hat.wav) and its mixed loop (loop.wav). */
        void recordGroove (int bars)
        {
            const std::map<int, GuiParams> curves { { drums::kick, breakpointCurve (60, 20, 100, 5, 127, 12) },
                                                    { drums::snare, breakpointCurve (30, -12, 80, 0, 120, 15) },
                                                    { drums::hat, breakpointCurve (0, 8, 64, -6, 100, 12) } };
            const auto kit = drums::loadKit();
            EXPECT_FALSE (kit.empty()) << "cannot read the kit in " << drums::kitFolder().getFullPathName()
                                       << " (scripts/install-deps.sh installs hydrogen-drumkits)";
            // The kick sample's rate is used for the performance and for each file written, so the
            // stems and the loop share one time base.
            const auto rate = kit.at (drums::kick).sampleRate;
            played = drums::playGroove (curves, bpm, start, bars, rate, 11);
            // A 4/4 bar lasts 2 s at 120 BPM, and one more second follows the last bar: 8 bars
            // give 0.5 + 16 + 1 = 17.5 s. A test below expects that length in a message, so the
            // sum can't change alone.
            const auto stems = drums::renderStems (kit, played, start + bars * 2.0 + 1.0, 0.03, 3.0e-4, 13);
            EXPECT_TRUE (drums::writeWav (folder.getChildFile ("kick.wav"), stems.at (drums::kick), rate));
            EXPECT_TRUE (drums::writeWav (folder.getChildFile ("snare.wav"), stems.at (drums::snare), rate));
            EXPECT_TRUE (drums::writeWav (folder.getChildFile ("hat.wav"), stems.at (drums::hat), rate));
            EXPECT_TRUE (drums::writeWav (folder.getChildFile ("loop.wav"), drums::mixdown (stems), rate));
        }

        /** A MIDI file of the song: its tempo and 4/4, with one note so that it is a song at all. */
        juce::String writeSong (double tempo)
        {
            juce::MidiMessageSequence track;
            // The tempo event holds microseconds per quarter note: 120 BPM gives 60,000,000 / 120
            // = 500,000.
            track.addEvent (juce::MidiMessage::tempoMetaEvent ((int) std::lround (60.0e6 / tempo)), 0.0);
            track.addEvent (juce::MidiMessage::timeSignatureMetaEvent (4, 4), 0.0);
            track.addEvent (juce::MidiMessage::noteOn (10, 36, (juce::uint8) 100), 0.0);
            juce::MidiFile song;
            song.setTicksPerQuarterNote (480);
            song.addTrack (track);
            juce::String error;
            EXPECT_TRUE (halvestra::host::writeMidiFile (folder.getChildFile ("song.mid"), song, error)) << error;
            return path ("song.mid");
        }

        /** The rows of a written table of hits, without its header. */
        juce::StringArray rowsOf (const char* name) const
        {
            juce::StringArray lines;
            lines.addLines (folder.getChildFile (name).loadFileAsString());
            lines.removeEmptyStrings();
            // A missing or empty file gives no lines, and JUCE returns an empty string for an
            // index out of range, so such a file fails this check instead of crashing. The header
            // must go before the rows are counted or parsed.
            EXPECT_EQ (lines[0], "file,note,seconds,velocity,offset_ms,status");
            lines.remove (0);
            return lines;
        }

        // What was played, in seconds from the start of the recordings. It is empty until
        // recordGroove has run, and is the truth the written tables are compared with.
        std::vector<drums::PlayedHit> played;
    };
}

TEST_F (LearnRecordingsTool, StemsAndALoopWriteAPresetAndEveryHitThatWasHeard)
{
    recordGroove (12);
    ASSERT_FALSE (HasFatalFailure());
    const auto stems = runTool ({ "learn", path ("kick.wav") + "=36", path ("snare.wav") + "=38",
                                  path ("hat.wav") + "=42", "--tempo", "120", "--start", "0.5", "-o",
                                  path ("stems.preset"), "--hits", path ("stems.csv") });
    ASSERT_EQ (stems.exitCode, 0) << stems.output;
    EXPECT_TRUE (stems.output.contains ("kick.wav (note 36): ")) << stems.output;

    // Each stem's line says how much bleed it left out and from which of the other stems.
    auto linesWithBleed = 0;

    for (const auto& line : juce::StringArray::fromLines (stems.output))
    {
        // For a line such as "kick.wav (note 36): ..." this keeps "kick.wav".
        const auto stem = line.upToFirstOccurrenceOf (" (note", false, false);

        if (! line.contains ("left out as bleed"))
            continue;

        ++linesWithBleed;
        // Only the text after the phrase names the sources. The stem's own name stands earlier in
        // the line, so a search of the whole line would find it each time and the next check could
        // never pass.
        const auto sources = line.fromFirstOccurrenceOf ("left out as bleed ", false, false);
        EXPECT_FALSE (sources.contains (stem)) << line;
        EXPECT_TRUE (sources.contains ("from kick.wav") || sources.contains ("from snare.wav")
                     || sources.contains ("from hat.wav"))
            << line;
    }

    // Without this count the loop above would also pass on output that never mentions bleed.
    EXPECT_GT (linesWithBleed, 0) << stems.output;
    EXPECT_TRUE (folder.getChildFile ("stems.preset").existsAsFile());

    // One row per hit played, learned, at the second it was played; the bleed heard, as such.
    std::map<juce::String, int> statuses;
    auto learnedNearPlayed = 0;

    for (const auto& row : rowsOf ("stems.csv"))
    {
        // The columns follow the header: file, note, seconds, velocity, offset_ms, status. Commas
        // within double quotes don't split a field.
        const auto fields = juce::StringArray::fromTokens (row, ",", "\"");
        ASSERT_EQ (fields.size(), 6) << row;
        ++statuses[fields[5]];

        // A learned row counts when some played hit has its note and lies less than 1 ms from its
        // time. This counts rows, not distinct hits, so it needs the comparison of totals below
        // beside it.
        if (fields[5] == "learned")
            learnedNearPlayed += std::any_of (played.begin(), played.end(),
                                              [&fields] (const drums::PlayedHit& hit) {
                                                  return hit.note == fields[1].getIntValue()
                                                      && std::abs (hit.seconds - fields[2].getDoubleValue()) < 0.001;
                                              })
                ? 1
                : 0;
    }

    // As many rows are learned as hits were played, and the next check adds that each of those
    // rows lies at a played hit. Rows with other statuses, such as bleed, don't enter either
    // number.
    EXPECT_EQ (statuses["learned"], (int) played.size());
    EXPECT_EQ (learnedNearPlayed, (int) played.size());
    EXPECT_GT (statuses["bleed"], 0);

    // The loop, placed by a MIDI file of the song.
    const auto loop = runTool ({ "learn", path ("loop.wav"), "--drums", "36,38,42", "--tempo-map", writeSong (bpm),
                                 "--start", "0.5", "-o", path ("loop.preset"), "--hits", path ("loop.csv") });
    ASSERT_EQ (loop.exitCode, 0) << loop.output;
    EXPECT_TRUE (loop.output.contains ("loop.wav (notes 36, 38, 42): ")) << loop.output;
    // Rows of any status count, and up to 5% may be missing: for 200 played hits, 190 rows are
    // enough. Drums that share one recording are held to less than the separate stems above.
    EXPECT_GE ((double) rowsOf ("loop.csv").size(), 0.95 * (double) played.size());
}

TEST_F (LearnRecordingsTool, AMidiTakesHitsAreWrittenWithWhatBecameOfEach)
{
    const auto run = runTool ({ "learn", HALVESTRA_EXAMPLE_TAKE, "-o", path ("feel.preset"), "--hits",
                                path ("hits.csv"), "--notes", "36,38" });
    ASSERT_EQ (run.exitCode, 0) << run.output;

    std::map<int, std::map<juce::String, int>> statuses; // by note

    for (const auto& row : rowsOf ("hits.csv"))
    {
        const auto fields = juce::StringArray::fromTokens (row, ",", "\"");
        ASSERT_EQ (fields.size(), 6) << row;
        EXPECT_EQ (fields[0], "played-take.mid");
        ++statuses[fields[1].getIntValue()][fields[5]];
    }

    // Notes 36 and 38 were asked for, while 42 is in the take but not in --notes. Its hits must
    // still be listed, as not-asked. A status that never occurred reads as 0, since the map
    // creates missing entries with that value.
    EXPECT_GT (statuses[36]["learned"], 0);
    EXPECT_GT (statuses[38]["learned"], 0);
    EXPECT_EQ (statuses[42]["learned"], 0);
    EXPECT_GT (statuses[42]["not-asked"], 0);
}

TEST_F (LearnRecordingsTool, BadRecordingsGetAClearMessageAndWriteNothing)
{
    recordGroove (4);
    ASSERT_FALSE (HasFatalFailure());
    ASSERT_TRUE (folder.getChildFile ("text.wav").replaceWithText ("this is not audio"));
    // One second of zeros: a valid WAV file that can be read but holds no hit, unlike the text
    // file above, which can't be read as audio at all.
    EXPECT_TRUE (drums::writeWav (folder.getChildFile ("silence.wav"), std::vector<float> (44100, 0.0f), 44100.0));

    // A WAV file whose format chunk states a sample rate of 0 (and so a byte rate of 0).
    juce::MemoryBlock wav;
    ASSERT_TRUE (folder.getChildFile ("kick.wav").loadFileAsData (wav));
    const auto* bytes = static_cast<char*> (wav.getData());
    const std::string_view formatChunk ("fmt ");
    // If the chunk's name isn't found, the search returns the end of the data, so the offset
    // equals the file's size and the assertion below stops the test before anything is
    // overwritten.
    const auto format = std::search (bytes, bytes + wav.getSize(), formatChunk.begin(), formatChunk.end()) - bytes;
    ASSERT_LT (format + 20, (long) wav.getSize());
    // From the start of the chunk, its name and length take 4 bytes each, and the format and
    // channel count 2 each. The sample rate therefore starts at byte 12 and the byte rate at 16,
    // and 8 zero bytes clear both.
    std::fill_n (static_cast<char*> (wav.getData()) + format + 12, 8, 0);
    ASSERT_TRUE (folder.getChildFile ("norate.wav").replaceWithData (wav.getData(), wav.getSize()));

    const auto out = path ("feel.preset");

    struct Case
    {
        juce::StringArray args;
        juce::String message;
    };
    // Each case but the missing file uses one that exists, so the message has to name the actual
    // fault: hat.wav holds one drum where three are asked for, and the last case gives two
    // readable stems the same note.
    const Case cases[] = {
        { { "learn", path ("text.wav") + "=36", "--tempo", "120", "-o", out }, "as a recording (WAV, AIFF or FLAC)" },
        { { "learn", path ("missing.wav") + "=36", "--tempo", "120", "-o", out },
          "as a recording (WAV, AIFF or FLAC)" },
        { { "learn", path ("silence.wav") + "=36", "--tempo", "120", "-o", out }, "no onsets found in" },
        { { "learn", path ("hat.wav"), "--drums", "36,38,42", "--tempo", "120", "-o", out }, "cannot be told apart" },
        { { "learn", path ("kick.wav") + "=36", "-o", out }, "a recording has no tempo" },
        { { "learn", path ("norate.wav") + "=36", "--tempo", "120", "-o", out }, "does not state its sample rate" },
        { { "learn", path ("kick.wav") + "=36", path ("snare.wav") + "=36", "--tempo", "120", "-o", out },
          "note 36 is given to more than one recording" },
    };

    for (const auto& c : cases)
    {
        // All cases share one output path. A preset wrongly written by one case would otherwise
        // fail the following ones too.
        juce::File (out).deleteFile();
        const auto run = runTool (c.args);
        EXPECT_EQ (run.exitCode, 1) << c.args.joinIntoString (" ");
        EXPECT_TRUE (run.output.contains (c.message)) << c.args.joinIntoString (" ") << "\n" << run.output;
        EXPECT_FALSE (juce::File (out).exists()) << c.args.joinIntoString (" ");
    }
}

TEST_F (LearnRecordingsTool, AStartBeyondTheRecordingsIsRefusedAndOneThatMissesBarOneIsWarnedOf)
{
    recordGroove (8);
    ASSERT_FALSE (HasFatalFailure());

    struct Case
    {
        const char* start;
        int exitCode;
        juce::String said; // empty: no warning
    };
    // The groove starts at 0.5 s. Told 0.46, the tool sees each hit 40 ms later against the grid,
    // which earns a warning but still gives a preset. 100 s lies past the end of the 17.5 s that 8
    // bars take, so that run is refused and writes none.
    const Case cases[] = {
        { "0.5", 0, {} },
        { "0.46", 0, "warning: every drum leans late, by " },
        { "100", 1, "the start 100.000 s lies beyond the recordings, which end at 17.500 s" },
    };

    for (const auto& c : cases)
    {
        const auto out = folder.getChildFile ("feel.preset");
        out.deleteFile();
        const auto run = runTool ({ "learn", path ("kick.wav") + "=36", path ("snare.wav") + "=38",
                                    path ("hat.wav") + "=42", "--tempo", "120", "--start", c.start, "-o",
                                    out.getFullPathName() });
        EXPECT_EQ (run.exitCode, c.exitCode) << c.start << "\n" << run.output;
        // An empty text needs its own branch, as contains() accepts an empty string in any output;
        // there the check is that no warning was printed at all.
        EXPECT_TRUE (c.said.isEmpty() ? ! run.output.contains ("warning:") : run.output.contains (c.said))
            << c.start << "\n"
            << run.output;
        EXPECT_EQ (out.existsAsFile(), c.exitCode == 0) << c.start;
    }
}

TEST_F (LearnRecordingsTool, ASnapshotLearnsFromRecordingsNamedOnTheCommandLineWithoutADisplay)
{
    recordGroove (8);
    ASSERT_FALSE (HasFatalFailure());
    ASSERT_TRUE (folder.getChildFile ("text.wav").replaceWithText ("this is not audio"));
    const auto picture = folder.getChildFile ("panel.png");

    struct Case
    {
        juce::StringArray options;
        int exitCode;
        juce::String message;
    };
    // The loop without --drums exits with 2, as the command line doesn't say which drums it holds.
    // An unreadable file and a missing tempo exit with 1.
    const Case cases[] = {
        { { "--learn", path ("kick.wav") + "=36", "--learn", path ("snare.wav") + "=38", "--learn",
            path ("hat.wav") + "=42", "--tempo", "120", "--start", "0.5" },
          0,
          "with the learn panel" },
        { { "--learn", path ("loop.wav"), "--drums", "36,38,42", "--tempo", "120", "--start", "0.5" },
          0,
          "with the learn panel" },
        { { "--learn", path ("loop.wav"), "--tempo", "120" }, 2, "which drums does loop.wav hold?" },
        { { "--learn", path ("text.wav") + "=36", "--tempo", "120" }, 1, "as a recording (WAV, AIFF or FLAC)" },
        { { "--learn", path ("kick.wav") + "=36" }, 1, "a recording has no tempo" },
    };

    for (const auto& c : cases)
    {
        // The first two cases leave a valid picture behind, which would make the failing cases
        // after them look as if they had written one.
        picture.deleteFile();
        auto args = juce::StringArray { "snapshot", picture.getFullPathName() };
        args.addArray (c.options);
        const auto run = runToolWithoutDisplay (args);
        EXPECT_EQ (run.exitCode, c.exitCode) << args.joinIntoString (" ") << "\n" << run.output;
        EXPECT_TRUE (run.output.contains (c.message)) << args.joinIntoString (" ") << "\n" << run.output;
        // Decoding the picture asks more than that the file exists: an empty or broken file fails
        // a case that should succeed, and a missing file gives an invalid image, as the refused
        // cases need.
        EXPECT_EQ (juce::ImageFileFormat::loadFrom (picture).isValid(), c.exitCode == 0) << args.joinIntoString (" ");
    }
}
