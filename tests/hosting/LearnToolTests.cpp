// halvestra-host learn, run as a user runs it, on takes rendered through the plug-in.

#include "MidiFiles.h"
#include "Render.h"
#include "TakeHits.h"
#include "ToolTest.h"
#include "gui/PluginEditor.h"
#include "model/DelayModel.h"
#include "plugin/ParameterLayout.h"
#include "plugin/PluginProcessor.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

using halvestra::host::Hit;
using halvestra::test::breakpointCurve;
using halvestra::test::runTool;

namespace
{
    class LearnTool : public halvestra::test::ToolTest
    {
    protected:
        /** A preset saved by the plug-in with these notes' settings. */
        juce::String writePreset (const std::map<int, GuiParams>& settings, const char* name) const
        {
            HalvestraAudioProcessor processor;

            for (const auto& [note, params] : settings)
                halvestra::test::setNoteParameters (processor, note, params);

            juce::MemoryBlock state;
            processor.getStateInformation (state);
            folder.getChildFile (name).replaceWithData (state.getData(), state.getSize());
            return path (name);
        }

        /** Every note's settings as the plug-in has them after its editor's "load" read a preset file. */
        static std::map<int, GuiParams> loadPresetInEditor (const juce::String& file)
        {
            HalvestraAudioProcessor processor;
            processor.prepareToPlay (48000.0, 512);
            HalvestraAudioProcessorEditor editor (processor);
            editor.presetChosenForLoad (juce::File (file));

            std::map<int, GuiParams> settings;

            for (int note = 0; note < halvestra::numNotes; ++note)
                settings[note] = halvestra::test::settingsForNextBlock (processor, note);

            return settings;
        }

        /** The note-ons of a file, note by note in time order. */
        static std::map<int, std::vector<Hit>> noteOnsByNote (const juce::String& file)
        {
            juce::MidiFile midi;
            juce::String error;
            EXPECT_TRUE (halvestra::host::readMidiFile (juce::File (file), midi, error)) << error;
            std::map<int, std::vector<Hit>> byNote;

            for (const auto& hit : halvestra::host::noteOnsOf (midi))
                byNote[hit.note].push_back (hit);

            return byNote;
        }
    };

    /** The draws of the random range: the same every run. */
    int seededDraw()
    {
        static std::mt19937 generator (2026);
        return std::uniform_int_distribution<int> (0, RAND_MAX) (generator);
    }
}

TEST_F (LearnTool, LearnsTheCurveARenderedGrooveWasPlayedWithAndMovesItsHitsTheSameWay)
{
    // Kick and hat play on the file's first tick, so their curves stay early-free there.
    const std::map<int, GuiParams> played {
        { 36, breakpointCurve (60, 20, 100, 5, 127, 12) },
        { 38, breakpointCurve (30, -12, 80, 0, 120, 15) },
        { 42, breakpointCurve (0, 8, 64, -6, 100, 12) },
    };
    const auto preset = writePreset (played, "played.preset");

    auto run = runTool (
        { "render", module, groove.getFullPathName(), path ("take.mid"), "--preset", preset, "--compensate" });
    ASSERT_EQ (run.exitCode, 0) << run.output;

    run = runTool ({ "learn", path ("take.mid"), "-o", path ("feel.preset"), "--reference", groove.getFullPathName(),
                     "--plot", path ("feel.png") });
    ASSERT_EQ (run.exitCode, 0) << run.output;

    for (const auto* text :
         { "HV", "HD", "CV", "CD", "LV", "LD", "max", "min", "GAIN", "rms ms", "C1 36", "D1 38", "F#1 42", "wrote" })
        EXPECT_TRUE (run.output.contains (text)) << text << "\n" << run.output;

    const auto learned = loadPresetInEditor (path ("feel.preset"));

    for (const auto& [note, hits] : noteOnsByNote (groove.getFullPathName()))
    {
        for (const auto& hit : hits)
            EXPECT_NEAR (halvestra::breakpointDelayMs (hit.velocity, learned.at (note)),
                         halvestra::breakpointDelayMs (hit.velocity, played.at (note)), 2)
                << "note " << note << " at velocity " << hit.velocity << "\n"
                << run.output;

        EXPECT_EQ (learned.at (note).minMs, 0) << run.output;
        EXPECT_EQ (learned.at (note).maxMs, 0) << run.output;
        EXPECT_EQ (learned.at (note).delayGain, 100);
    }

    EXPECT_EQ (learned.at (37), GuiParams {});

    const auto plot = juce::ImageFileFormat::loadFrom (folder.getChildFile ("feel.png"));
    EXPECT_TRUE (plot.isValid());
    EXPECT_GT (plot.getWidth(), plot.getHeight());

    // The learned preset moves every hit of the groove by what the played settings did.
    run = runTool ({ "render", module, groove.getFullPathName(), path ("again.mid"), "--preset", path ("feel.preset"),
                     "--compensate" });
    ASSERT_EQ (run.exitCode, 0) << run.output;

    const auto first = noteOnsByNote (path ("take.mid"));
    const auto second = noteOnsByNote (path ("again.mid"));
    ASSERT_EQ (first.size(), second.size());

    for (const auto& [note, hits] : first)
    {
        ASSERT_EQ (second.at (note).size(), hits.size());

        for (size_t i = 0; i < hits.size(); ++i)
            EXPECT_NEAR (second.at (note)[i].seconds * 1000.0, hits[i].seconds * 1000.0, 2.0) << note << " " << i;
    }
}

TEST_F (LearnTool, ALongTakeWithARandomRangeTeachesTheRangeAndTheCurve)
{
    // Two drums taking turns on the sixteenths for two minutes at 120 BPM (a file without tempo
    // events), from the second bar on, so that no hit is pulled before the file's start.
    const std::map<int, GuiParams> played {
        { 36, breakpointCurve (40, -8, 90, 4, 127, 14, 10) },
        { 38, breakpointCurve (20, 12, 70, 0, 120, -6, 5) },
    };

    juce::MidiMessageSequence track;
    std::mt19937 generator (11);
    std::uniform_int_distribution<int> velocity (20, 127);

    for (int step = 0; step < 960; ++step)
    {
        const auto note = step % 2 == 0 ? 36 : 38;
        const auto tick = (step + 16) * 120.0;
        track.addEvent (juce::MidiMessage::noteOn (10, note, (juce::uint8) velocity (generator)), tick);
        track.addEvent (juce::MidiMessage::noteOff (10, note), tick + 60.0);
    }

    juce::MidiFile onGrid;
    onGrid.setTicksPerQuarterNote (480);
    onGrid.addTrack (track);

    HalvestraAudioProcessor processor;

    for (const auto& [note, params] : played)
        halvestra::test::setNoteParameters (processor, note, params);

    processor.setDrawSource (seededDraw);
    halvestra::host::RenderOptions options;
    options.compensateLatency = true;
    const auto rendered = halvestra::host::renderThrough (processor, onGrid, options);

    juce::String error;
    ASSERT_TRUE (halvestra::host::writeMidiFile (folder.getChildFile ("take.mid"), rendered.output, error)) << error;

    const auto run = runTool ({ "learn", path ("take.mid"), "-o", path ("feel.preset"), "--grid", "1/16" });
    ASSERT_EQ (run.exitCode, 0) << run.output;

    const auto learned = loadPresetInEditor (path ("feel.preset"));
    const auto byNote = noteOnsByNote (path ("take.mid"));

    for (const auto& [note, settings] : played)
    {
        EXPECT_NEAR (learned.at (note).maxMs, settings.maxMs, 0.2 * settings.maxMs) << note << "\n" << run.output;
        EXPECT_EQ (learned.at (note).minMs, -learned.at (note).maxMs);

        for (const auto& hit : byNote.at (note))
            EXPECT_NEAR (halvestra::breakpointDelayMs (hit.velocity, learned.at (note)),
                         halvestra::breakpointDelayMs (hit.velocity, settings), 2)
                << "note " << note << " at velocity " << hit.velocity << "\n"
                << run.output;
    }
}

TEST_F (LearnTool, BadInputGetsAClearMessageAndWritesNothing)
{
    const auto textFile = folder.getChildFile ("notes.mid");
    ASSERT_TRUE (textFile.replaceWithText ("this is not MIDI"));

    juce::MidiMessageSequence controllersOnly;
    controllersOnly.addEvent (juce::MidiMessage::controllerEvent (1, 7, 100), 0.0);
    juce::MidiFile noNotes;
    noNotes.setTicksPerQuarterNote (480);
    noNotes.addTrack (controllersOnly);
    juce::String error;
    ASSERT_TRUE (halvestra::host::writeMidiFile (folder.getChildFile ("cc.mid"), noNotes, error)) << error;

    const auto take = groove.getFullPathName();
    const auto out = path ("feel.preset");
    const auto missingFolder = folder.getChildFile ("no/such/folder");

    struct Case
    {
        juce::StringArray args;
        const char* message;
    };
    const Case cases[] = {
        { { "learn", path ("missing.mid"), "-o", out }, "no such MIDI file" },
        { { "learn", textFile.getFullPathName(), "-o", out }, "not a Standard MIDI File" },
        { { "learn", path ("cc.mid"), "-o", out }, "no note-ons in" },
        { { "learn", take, "-o", out, "--grid", "1/7" }, "bad grid \"1/7\"" },
        { { "learn", take, "-o", out, "--reference", path ("missing.mid") }, "no such MIDI file" },
        { { "learn", take, "-o", out, "--reference", path ("cc.mid") }, "no note-ons in" },
        { { "learn", take, "-o", out, "--grid", "1/8", "--reference", take }, "exclude each other" },
        { { "learn", take, "-o", missingFolder.getChildFile ("feel.preset").getFullPathName() }, "cannot write" },
        { { "learn", take, "-o", out, "--plot", missingFolder.getChildFile ("feel.png").getFullPathName() },
          "cannot write" },
        { { "learn", take, "-o", out, "--min-hits", "100" }, "no note has 100 hits or more" },
        { { "learn", take, "-o", out, "--min-hits", "0" }, "bad value for --min-hits" },
        { { "learn", take, "-o", out, "--notes", "36,200" }, "bad value for --notes" },
        { { "learn", take }, "learn needs -o" },
        { { "learn", take, "-o" }, "-o needs a value" },
    };

    for (const auto& c : cases)
    {
        const auto run = runTool (c.args);
        EXPECT_NE (run.exitCode, 0) << c.args.joinIntoString (" ");
        EXPECT_TRUE (run.output.contains (c.message)) << c.args.joinIntoString (" ") << "\n" << run.output;
    }

    // Only the inputs made above are there: no preset, no picture, no temporary file.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 2);
}

TEST_F (LearnTool, NotesOutsideTheListOrWithTooFewHitsKeepTheirDefaults)
{
    const auto run = runTool (
        { "learn", groove.getFullPathName(), "-o", path ("feel.preset"), "--notes", "42,36,50", "--min-hits", "9" });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_TRUE (run.output.contains ("C1 36: 8 hits, fewer than 9")) << run.output;
    EXPECT_TRUE (run.output.contains ("D2 50: not played in the take")) << run.output;

    // The groove is on the grid: everything it teaches is the default.
    const auto learned = loadPresetInEditor (path ("feel.preset"));

    for (int note = 0; note < halvestra::numNotes; ++note)
        EXPECT_TRUE (note == 42 || learned.at (note) == GuiParams {}) << note;

    EXPECT_EQ (halvestra::breakpointDelayMs (96, learned.at (42)), 0);
    EXPECT_EQ (learned.at (42).maxMs, 0);
}
