// The halvestra-host command line, run as a user runs it, on real files in a temporary folder.

#include "HostSupport.h"
#include "PluginProcessor.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace
{
    // exitCode starts at -1, so a run whose process never started cannot pass for a success, and
    // its empty output fails any check for a message.
    struct ToolRun
    {
        int exitCode = -1;
        juce::String output;
    };

    // Takes the arguments by value because it puts the path of the tool in front of them before
    // starting the process.
    ToolRun runTool (juce::StringArray args)
    {
        args.insert (0, HALVESTRA_HOST_TOOL);
        juce::ChildProcess process;
        ToolRun run;

        if (! process.start (args))
            return run;

        // Reads until the tool closes its output, and only then waits for the exit. Waiting first
        // could hang on a full pipe, with the tool blocked on writing and nobody reading. JUCE
        // captures standard error along with standard output by default, so error messages land
        // here too.
        run.output = process.readAllProcessOutput();
        process.waitForProcessToFinish (60000);
        run.exitCode = (int) process.getExitCode();
        return run;
    }

    class RenderTool : public ::testing::Test
    {
    protected:
        // Supplies a unique path at which SetUp creates a directory. It must stay declared before
        // folder, which is initialised from it.
        juce::TemporaryFile folderName;
        juce::File folder = folderName.getFile();
        const juce::File groove { HALVESTRA_EXAMPLE_GROOVE };
        const juce::String module = halvestra::test::builtModule().getFullPathName();

        void SetUp() override    { ASSERT_TRUE (folder.createDirectory()); }
        // Removes the folder with its contents; the TemporaryFile's own clean-up would not delete
        // a directory that still holds files.
        void TearDown() override { folder.deleteRecursively(); }

        /** Note events of a MIDI file, in ticks. */
        static std::vector<std::pair<double, juce::MidiMessage>> notesOf (const juce::File& file)
        {
            juce::MidiFile midi;
            juce::String error;
            std::vector<std::pair<double, juce::MidiMessage>> notes;

            // An unreadable file yields an empty list, which the size comparison in the calling
            // test then reports.
            if (! halvestra::host::readMidiFile (file, midi, error))
                return notes;

            for (int t = 0; t < midi.getNumTracks(); ++t)
                for (const auto* holder : *midi.getTrack (t))
                    if (holder->message.isNoteOnOrOff())
                        notes.emplace_back (holder->message.getTimeStamp(), holder->message);

            // The tracks were appended one after another, so they are merged by tick here. The
            // sort is stable, which keeps events on the same tick in track order and, within a
            // track, in file order.
            std::stable_sort (notes.begin(), notes.end(), [] (auto& a, auto& b) { return a.first < b.first; });
            return notes;
        }
    };
}

TEST_F (RenderTool, RendersTheExampleGrooveOneBeatLater)
{
    const auto out = folder.getChildFile ("out.mid");
    const auto run = runTool ({ "render", module, groove.getFullPathName(), out.getFullPathName() });

    ASSERT_EQ (run.exitCode, 0) << run.output;
    // At 96 BPM a beat lasts 60000 / 96 = 625 ms. Equal minimum, mean and maximum mean that no
    // event was shifted by any other amount.
    EXPECT_TRUE (run.output.contains ("events in: 96, out: 96, shift min/mean/max: 625.00 / 625.00 / 625.00 ms")) << run.output;
    EXPECT_TRUE (run.output.contains ("note-on  10    C1 36  118       0.00     625.00    625.00")) << run.output;

    const auto before = notesOf (groove);
    const auto after = notesOf (out);
    ASSERT_EQ (after.size(), before.size());

    // The groove is at 96 BPM with 480 ticks per quarter: one beat is 480 ticks.
    std::multiset<std::pair<double, juce::String>> expected, actual;

    // Each input event is expected 480 ticks later with identical bytes, so one at tick 120 must
    // appear at tick 600. Multisets ignore the order of events that share a tick, yet still notice
    // a lost or doubled event.
    for (auto& [tick, m] : before)
        expected.insert ({ tick + 480.0, juce::String::toHexString (m.getRawData(), m.getRawDataSize()) });

    for (auto& [tick, m] : after)
        actual.insert ({ tick, juce::String::toHexString (m.getRawData(), m.getRawDataSize()) });

    EXPECT_EQ (actual, expected);
}

TEST_F (RenderTool, SettingsAndPresetsMoveNotes)
{
    // One setting is addressed by parameter ID and the other by display name, so both forms of
    // --set are exercised.
    const auto withSet = runTool ({ "render", module, groove.getFullPathName(), folder.getChildFile ("a.mid").getFullPathName(),
                                    "--set", "note36_centerD=-10", "--set", "Delay Gain 36=200", "--tempo", "120" });
    ASSERT_EQ (withSet.exitCode, 0) << withSet.output;
    // The last three columns are time in, time out and shift. At 120 BPM the beat is 500 ms, and a
    // centre delay of -10 ms at 200 % gain takes off 20 ms, which leaves 480: the note-off enters
    // at 62.50 and leaves at 542.50.
    EXPECT_TRUE (withSet.output.contains ("note-off  10    C1 36    0      62.50     542.50    480.00")) << withSet.output;

    HalvestraAudioProcessor processor;
    // The preset is the state of a processor living in the test itself, written to disk as raw
    // bytes, so the tool has to accept exactly what getStateInformation produces.
    halvestra::test::setParameter (processor, "note42_lowD", 20);
    halvestra::test::setParameter (processor, "note42_centerD", 20);
    juce::MemoryBlock preset;
    processor.getStateInformation (preset);
    const auto presetFile = folder.getChildFile ("hats.preset");
    ASSERT_TRUE (presetFile.replaceWithData (preset.getData(), preset.getSize()));

    const auto withPreset = runTool ({ "render", module, groove.getFullPathName(), folder.getChildFile ("b.mid").getFullPathName(),
                                       "--preset", presetFile.getFullPathName(), "--rate", "96000", "--block", "64" });
    ASSERT_EQ (withPreset.exitCode, 0) << withPreset.output;
    // Without --tempo the beat is the groove's 625 ms, and the preset adds 20 ms: 156.25 + 645 =
    // 801.25. The result is in milliseconds, so the unusual sample rate and the small block size
    // must not alter it.
    EXPECT_TRUE (withPreset.output.contains ("note-on  10   F#1 42   30     156.25     801.25    645.00")) << withPreset.output;
}

TEST_F (RenderTool, BadInputGetsAClearMessageAndAFailingExit)
{
    // Serves two cases: as a file that exists but is no VST3 module, and as one that has a MIDI
    // file's name but not its contents.
    const auto textFile = folder.getChildFile ("notes.mid");
    ASSERT_TRUE (textFile.replaceWithText ("this is not MIDI"));
    const auto out = folder.getChildFile ("out.mid").getFullPathName();
    const auto in = groove.getFullPathName();

    struct Case { juce::StringArray args; const char* message; };
    // Each case pairs a command line with a fragment its output must contain. The numeric cases
    // sit just past a limit, 151 for a range ending at 150 and 3 for one ending at 2, so a bound
    // that is off by one would show.
    const Case cases[] = {
        { { "render", folder.getChildFile ("missing.vst3").getFullPathName(), in, out }, "no such file" },
        { { "render", textFile.getFullPathName(), in, out },                              "not a VST3 module" },
        { { "render", module, folder.getChildFile ("missing.mid").getFullPathName(), out }, "no such MIDI file" },
        { { "render", module, textFile.getFullPathName(), out },                           "not a Standard MIDI File" },
        { { "render", module, in, out, "--set", "note38_bogus=1" },                        "unknown parameter ID" },
        { { "render", module, in, out, "--set", "note38_highD=151" },                      "outside note38_highD's range -150 to 150" },
        { { "render", module, in, out, "--set", "c1ModeChoice=3" },                        "outside c1ModeChoice's range 0 to 2" },
        { { "render", module, in, out, "--set", "note38_highD=ten" },                      "not a whole number" },
        { { "render", module, in, out, "--rate", "-5" },                                   "bad value for --rate" },
        { { "render", module, in, out, "--tempo" },                                        "--tempo needs a value" },
        { { "render", module, in, out, "--preset", folder.getChildFile ("none.preset").getFullPathName() }, "cannot read preset" },
        { { "render", module, in },                                                        "usage" },
        { { "frobnicate" },                                                                "unknown command" },
        { { "info", folder.getFullPathName() },                                            "not a VST3 module" },
    };

    for (const auto& c : cases)
    {
        const auto run = runTool (c.args);
        EXPECT_NE (run.exitCode, 0) << c.args.joinIntoString (" ");
        // This check is needed beside the exit code: a tool that could not be started also reports
        // a non-zero code, -1, but prints nothing.
        EXPECT_TRUE (run.output.contains (c.message)) << c.args.joinIntoString (" ") << "\n" << run.output;
    }

    // The render cases that name an output all use this one path, so a single check after the loop
    // shows that none of them left a file behind.
    EXPECT_FALSE (juce::File (out).exists());
}

TEST_F (RenderTool, InfoPrintsWhatAHostSees)
{
    const auto run = runTool ({ "info", module });
    ASSERT_EQ (run.exitCode, 0) << run.output;

    // Each entry is matched as a fragment, column spacing included. The two parameter lines stop
    // at "(VST3 id", so the numeric IDs themselves are not pinned down here.
    for (const auto* line : { "Name:        Halvestra", "Category:    Instrument|Synth", "Version:     0.0.1",
                              "Inputs:      0 channels in 0 buses", "Outputs:     2 channels in 1 bus: Output (Stereo)",
                              "MIDI in:     yes", "MIDI out:    yes", "Programs:    1 (\"Default\")",
                              "Parameters:  1154 of the plug-in's own",
                              "first:     velocityScaleChoice (VST3 id", "last:      note127_delayGain (VST3 id",
                              "\"Delay Gain 127\" range 0 .. 300, default 100",
                              "Framework:   1 bypass, 2080 MIDI CC parameters" })
        EXPECT_TRUE (run.output.contains (line)) << line << "\n" << run.output;
}
