// halvestra-host learn, run as a user runs it, on takes rendered through the plug-in.

#include "MidiFiles.h"
#include "Render.h"
#include "ToolTest.h"
#include "gui/PluginEditor.h"
#include "learn/TakeHits.h"
#include "model/DelayModel.h"
#include "plugin/MidiTakeFile.h"
#include "plugin/ParameterLayout.h"
#include "plugin/PluginProcessor.h"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <random>

using halvestra::learn::Hit;
using halvestra::test::breakpointCurve;
using halvestra::test::runTool;

namespace
{
    // The fixture gives the tests a way in and out of the tool's files: writePreset saves a preset
    // through a processor, loadPresetInEditor reads one back through the editor, and noteOnsByNote
    // splits a MIDI file by drum. Learned settings are thus judged as the plug-in sees them after
    // loading, not by the text or bytes of the preset.
    class LearnTool : public halvestra::test::ToolTest
    {
    protected:
        /** A preset saved by the plug-in with these notes' settings. */
        juce::String writePreset (const std::map<int, GuiParams>& settings, const char* name) const
        {
            // A new processor for each preset, so notes missing from the map keep the defaults and
            // nothing carries over from an earlier call.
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

            // Every note gets an entry, played or not. The tests rely on this when they call at()
            // for any note or compare an untouched one with GuiParams {}.
            for (int note = 0; note < halvestra::numNotes; ++note)
                settings[note] = halvestra::test::settingsForNextBlock (processor, note);

            return settings;
        }

        /** The note-ons of a file, note by note in time order. */
        static std::map<int, std::vector<Hit>> noteOnsByNote (const juce::String& file)
        {
            juce::MidiFile midi;
            juce::String error;
            // EXPECT and not ASSERT, because the fatal form returns without a value and so
            // compiles only in functions returning void. After a failure the function goes on with
            // whatever was read.
            EXPECT_TRUE (halvestra::readMidiFile (juce::File (file), midi, error)) << error;
            std::map<int, std::vector<Hit>> byNote;

            // A note gets an entry only once it has a hit, so at() on the result throws for a drum
            // the file does not play. Within a note the hits keep the order in which noteOnsOf
            // gives them.
            for (const auto& hit : halvestra::learn::noteOnsOf (halvestra::takeOf (midi)))
                byNote[hit.note].push_back (hit);

            return byNote;
        }
    };
}

// A round trip with a known answer: the groove is rendered with the curves in `played`, the tool
// learns from that take with the groove as its reference, and the learned curves must give the
// same delays. Rendering the groove again with the learned preset then checks the result in the
// timing of the hits.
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

    // The groove that was rendered is also the reference, so what separates the take from it is
    // what the played preset did.
    run = runTool ({ "learn", path ("take.mid"), "-o", path ("feel.preset"), "--reference", groove.getFullPathName(),
                     "--plot", path ("feel.png") });
    ASSERT_EQ (run.exitCode, 0) << run.output;

    // The text is searched for pieces of the report only, so its layout may change without
    // breaking this test. The note names count C1 as 36, which makes 38 D1 and 42 F#1.
    for (const auto* text : { "HV", "HD", "CV", "CD", "LV", "LD", "max", "min", "GAIN", "shape", "cv ms", "C1 36",
                              "D1 38", "F#1 42", "Acoustic Snare", "wrote" })
        EXPECT_TRUE (run.output.contains (text)) << text << "\n" << run.output;

    const auto learned = loadPresetInEditor (path ("feel.preset"));

    // Delays are compared at the velocities the groove plays, not corner by corner: between those
    // velocities the take holds no evidence, and different corner points can give the same delays
    // at the ones that were played.
    for (const auto& [note, hits] : noteOnsByNote (groove.getFullPathName()))
    {
        for (const auto& hit : hits)
            EXPECT_NEAR (halvestra::breakpointDelayMs (hit.velocity, learned.at (note)),
                         halvestra::breakpointDelayMs (hit.velocity, played.at (note)), 2)
                << "note " << note << " at velocity " << hit.velocity << "\n"
                << run.output;

        // The played curves were made without a range, so a steady take must not be mistaken for a
        // random one: both limits have to come out as exactly 0, not merely near it.
        EXPECT_EQ (learned.at (note).minMs, 0) << run.output;
        EXPECT_EQ (learned.at (note).maxMs, 0) << run.output;
        EXPECT_EQ (learned.at (note).delayGain, 100);
    }

    // Note 37 was given no curve in `played`, so learning has to leave it at the defaults.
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
    // The number of drums is compared first, and the number of hits per drum in the loop. These
    // are fatal checks because the code after them pairs hits by index and would read past the end
    // of a shorter list.
    ASSERT_EQ (first.size(), second.size());

    for (const auto& [note, hits] : first)
    {
        ASSERT_EQ (second.at (note).size(), hits.size());

        // The i-th hit of a drum in one render is taken to be the i-th in the other. Seconds are
        // turned into milliseconds, so the tolerance is 2 ms, the same as for the curves above.
        for (size_t i = 0; i < hits.size(); ++i)
            EXPECT_NEAR (second.at (note)[i].seconds * 1000.0, hits[i].seconds * 1000.0, 2.0) << note << " " << i;
    }
}

// The settings here have a random range on top of the curve, so single hits scatter and only many
// of them show both. Each drum gets 480 hits over a wide spread of velocities, and learning has to
// separate the scatter from the part that depends on velocity.
TEST_F (LearnTool, ALongTakeWithARandomRangeTeachesTheRangeAndTheCurve)
{
    // Two drums taking turns on the sixteenths for two minutes at 120 BPM (a file without tempo
    // events), from the second bar on, so that no hit is pulled before the file's start.
    const std::map<int, GuiParams> played {
        { 36, breakpointCurve (40, -8, 90, 4, 127, 14, 10) },
        { 38, breakpointCurve (20, 12, 70, 0, 120, -6, 5) },
    };

    juce::MidiMessageSequence track;
    // A fixed seed keeps the velocities the same from run to run. They may still differ between
    // standard libraries, since the standard fixes the generator's numbers but not how the
    // distribution maps them.
    std::mt19937 generator (11);
    std::uniform_int_distribution<int> velocity (20, 127);

    // At 480 ticks a quarter a sixteenth is 120 ticks, or 125 ms at 120 BPM, so 960 steps last 120
    // seconds.
    for (int step = 0; step < 960; ++step)
    {
        const auto note = step % 2 == 0 ? 36 : 38;
        // The offset of 16 steps is one 4/4 bar: step 0 lands on tick 1920 and step 1 on 2040.
        const auto tick = (step + 16) * 120.0;
        // The cast picks the noteOn overload that takes velocities from 0 to 127. The other one
        // takes a float from 0 to 1, and a plain int would be ambiguous between them.
        track.addEvent (juce::MidiMessage::noteOn (10, note, (juce::uint8) velocity (generator)), tick);
        track.addEvent (juce::MidiMessage::noteOff (10, note), tick + 60.0);
    }

    juce::MidiFile onGrid;
    onGrid.setTicksPerQuarterNote (480);
    onGrid.addTrack (track);

    HalvestraAudioProcessor processor;

    for (const auto& [note, params] : played)
        halvestra::test::setNoteParameters (processor, note, params);

    // The seed is set before rendering, so the random part of the delays is the same in each run
    // and the tolerances below do not depend on luck.
    processor.seedDraws (2026);
    halvestra::host::RenderOptions options;
    options.compensateLatency = true;
    const auto rendered = halvestra::host::renderThrough (processor, onGrid, options);

    juce::String error;
    ASSERT_TRUE (halvestra::host::writeMidiFile (folder.getChildFile ("take.mid"), rendered.output, error)) << error;

    // No reference is given, so the hits are measured against the grid. The largest delay a curve
    // sets is 14 ms, and with a range of 10 a hit strays 24 ms at most. That is well under half a
    // sixteenth, 62.5 ms, so the nearest grid line is the one the hit was written on.
    const auto run = runTool ({ "learn", path ("take.mid"), "-o", path ("feel.preset"), "--grid", "1/16" });
    ASSERT_EQ (run.exitCode, 0) << run.output;

    const auto learned = loadPresetInEditor (path ("feel.preset"));
    const auto byNote = noteOnsByNote (path ("take.mid"));

    for (const auto& [note, settings] : played)
    {
        // The range is an estimate from random draws, so it may be off by a fifth: a setting of 10
        // passes from 8 to 12.
        EXPECT_NEAR (learned.at (note).maxMs, settings.maxMs, 0.2 * settings.maxMs) << note << "\n" << run.output;
        // Whatever size was found, the learned range has to be symmetric around the curve, to the
        // exact value.
        EXPECT_EQ (learned.at (note).minMs, -learned.at (note).maxMs);

        for (const auto& hit : byNote.at (note))
            EXPECT_NEAR (halvestra::breakpointDelayMs (hit.velocity, learned.at (note)),
                         halvestra::breakpointDelayMs (hit.velocity, settings), 2)
                << "note " << note << " at velocity " << hit.velocity << "\n"
                << run.output;
    }
}

// Each case in the table must fail with its own message. The folder is counted and the user's take
// compared after all of them have run, so a file left behind by any case is caught. Only then does
// a run that should succeed write into the folder.
TEST_F (LearnTool, BadInputGetsAClearMessageAndWritesNothing)
{
    const auto textFile = folder.getChildFile ("notes.mid");
    ASSERT_TRUE (textFile.replaceWithText ("this is not MIDI"));

    juce::MemoryBlock grooveBytes;
    ASSERT_TRUE (groove.loadFileAsData (grooveBytes));
    // Half of the file keeps a valid header but ends before the data it announces. It is written
    // before the format byte is changed below, so that being cut short is its only fault.
    ASSERT_TRUE (folder.getChildFile ("cut.mid").replaceWithData (grooveBytes.getData(), grooveBytes.getSize() / 2));

    // The groove's header, marked as format 2 (separate patterns).
    grooveBytes[9] = 2;
    ASSERT_TRUE (folder.getChildFile ("patterns.mid").replaceWithData (grooveBytes.getData(), grooveBytes.getSize()));

    // A well-formed file with a controller event and no notes, so the tool gets past reading it
    // and has to report that there is nothing to learn.
    juce::MidiMessageSequence controllersOnly;
    controllersOnly.addEvent (juce::MidiMessage::controllerEvent (1, 7, 100), 0.0);
    juce::MidiFile noNotes;
    noNotes.setTicksPerQuarterNote (480);
    noNotes.addTrack (controllersOnly);
    juce::String error;
    ASSERT_TRUE (halvestra::host::writeMidiFile (folder.getChildFile ("cc.mid"), noNotes, error)) << error;

    const auto take = groove.getFullPathName();
    const auto out = path ("feel.preset");
    // A folder that cannot be made: where it should go stands a file.
    const auto underAFile = textFile.getChildFile ("presets");

    // A take of the user's own, and links to it, that no output may write over.
    const auto copy = folder.getChildFile ("copy.mid");
    // Both links lead to copy.mid, so writing to either would overwrite the take under another
    // name. The second ends in .png because the snapshot case needs a picture's name.
    ASSERT_TRUE (groove.copyFileTo (copy));
    ASSERT_TRUE (copy.createSymbolicLink (folder.getChildFile ("link.mid"), true));
    ASSERT_TRUE (copy.createSymbolicLink (folder.getChildFile ("link.png"), true));
    const auto mine = copy.getFullPathName();

    // The arguments of one run and a piece of the message it must print. The message is searched
    // for anywhere in the output.
    struct Case
    {
        juce::StringArray args;
        juce::String message;
    };
    // Several cases name files that are not there on purpose. kick.wav is both the input and the
    // preset, and feel.preset both the merge source and the output: the clash of names has to be
    // reported rather than the missing file. The cases ending in a colon leave out the reason that
    // follows it.
    const Case cases[] = {
        { { "learn", path ("missing.mid"), "-o", out }, "no such MIDI file" },
        { { "learn", textFile.getFullPathName(), "-o", out }, "not a Standard MIDI File" },
        { { "learn", path ("cc.mid"), "-o", out }, "no note-ons in" },
        { { "learn", take, "-o", out, "--grid", "1/7" }, "bad grid \"1/7\"" },
        { { "learn", take, "-o", out, "--reference", path ("missing.mid") }, "no such MIDI file" },
        { { "learn", take, "-o", out, "--reference", path ("cc.mid") }, "no note-ons in" },
        { { "learn", take, "-o", out, "--grid", "1/8", "--reference", take }, "exclude each other" },
        { { "learn", take, "-o", underAFile.getChildFile ("feel.preset").getFullPathName() },
          "cannot write " + underAFile.getChildFile ("feel.preset").getFullPathName() + ": " },
        { { "learn", take, "-o", out, "--plot", underAFile.getChildFile ("feel.png").getFullPathName() },
          "cannot write " + underAFile.getChildFile ("feel.png").getFullPathName() + ": " },
        { { "learn", take, "-o", out, "--min-hits", "100" }, "no note has 100 hits or more" },
        { { "learn", take, "-o", out, "--min-hits", "0" }, "bad value for --min-hits" },
        { { "learn", take, "-o", out, "--notes", "36,200" }, "bad value for --notes" },
        { { "learn", take, "-o", out, "--channels", "10,17" }, "bad value for --channels" },
        { { "learn", path ("cut.mid"), "-o", out }, "truncated or damaged MIDI file" },
        { { "learn", path ("patterns.mid"), "-o", out }, "is a format 2 MIDI file" },
        { { "learn", take, "-o", out, "--merge", textFile.getFullPathName() }, "notes.mid is not a Halvestra preset" },
        { { "learn", take, "-o", out, "--merge", path ("missing.preset") },
          "no such preset file: " + path ("missing.preset") },
        { { "learn", take, take, "-o", out, "--reference", take }, "--reference pairs one take" },
        { { "learn", take }, "learn needs -o" },
        { { "learn", take, "-o" }, "-o needs a value" },
        { { "learn", mine, "-o", mine }, "the preset " + mine + " is a take; name another file" },
        { { "learn", mine, "-o", out, "--plot", mine }, "the picture " + mine + " is a take" },
        { { "learn", mine, "-o", out, "--hits", mine }, "the table of hits " + mine + " is a take" },
        { { "learn", mine, "-o", path ("link.mid") }, "the preset " + path ("link.mid") + " is a take" },
        { { "learn", path ("kick.wav") + "=36", "--tempo", "120", "-o", path ("kick.wav") }, "is a recording" },
        { { "learn", take, "-o", out, "--merge", out }, "the preset " + out + " is the preset to merge" },
        { { "learn", take, "-o", path ("a"), "--plot", path ("a"), "--hits", path ("a") },
          "the picture " + path ("a") + " is also the preset" },
        { { "learn", take, "-o", out, "--plot", path ("feel.gif") }, "name a .png or .jpg file" },
        { { "snapshot", mine, "--learn", mine }, "the picture " + mine + " is a take" },
        { { "snapshot", path ("link.png"), "--learn", mine }, "the picture " + path ("link.png") + " is a take" },
        { { "snapshot", path ("page.png"), "--learn", path ("missing.mid") }, "no such MIDI file" },
        { { "snapshot", path ("page.png"), "--grid", "1/8" }, "--grid is for --learn, and no take is given" },
    };

    // The runs share one folder and nothing is cleaned up between them, so the count after the
    // loop covers all of them together.
    for (const auto& c : cases)
    {
        const auto run = runTool (c.args);
        EXPECT_NE (run.exitCode, 0) << c.args.joinIntoString (" ");
        EXPECT_TRUE (run.output.contains (c.message)) << c.args.joinIntoString (" ") << "\n" << run.output;
    }

    // Only the inputs made above are there, as they were: no preset, no picture, no temporary file.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 7);
    // The count alone would miss a write through one of the links, which changes copy.mid and adds
    // no file. Comparing its bytes with the groove it was copied from shows that.
    juce::MemoryBlock copied, original;
    ASSERT_TRUE (copy.loadFileAsData (copied) && groove.loadFileAsData (original));
    EXPECT_EQ (copied, original);

    // The folders of an output that does not exist yet are made, as saving into the presets folder needs.
    const auto nested = folder.getChildFile ("Halvestra/Presets/feel.preset");
    const auto run = runTool ({ "learn", take, "-o", nested.getFullPathName() });
    EXPECT_EQ (run.exitCode, 0) << run.output;
    EXPECT_TRUE (nested.existsAsFile());
}

// Three reasons for a note to keep its defaults meet in one run: 36 is listed but has too few
// hits, 50 is listed but not played, and the other notes are not on the list. Only 42 is learned.
TEST_F (LearnTool, NotesOutsideTheListOrWithTooFewHitsKeepTheirDefaults)
{
    // The minimum is set to 9 because the groove's kick has 8 hits, one short of it.
    const auto run = runTool (
        { "learn", groove.getFullPathName(), "-o", path ("feel.preset"), "--notes", "42,36,50", "--min-hits", "9" });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_TRUE (run.output.contains ("C1 36: 8 hits, fewer than 9")) << run.output;
    EXPECT_TRUE (run.output.contains ("D2 50: not played in the take")) << run.output;

    // The groove is on the grid: everything it teaches is the default.
    const auto learned = loadPresetInEditor (path ("feel.preset"));

    // Note 42 is left out of the comparison because learning may store corner points that differ
    // from the defaults and still delay nothing. The delay it gives is checked below instead.
    for (int note = 0; note < halvestra::numNotes; ++note)
        EXPECT_TRUE (note == 42 || learned.at (note) == GuiParams {}) << note;

    EXPECT_EQ (halvestra::breakpointDelayMs (96, learned.at (42)), 0);
    EXPECT_EQ (learned.at (42).maxMs, 0);
}

namespace
{
    /** A drum part in 4/4 at 480 ticks per quarter: (tick within the bar, note, velocity). */
    using Pattern = std::vector<std::tuple<int, int, int>>;

    // A bar is 1920 ticks: kick on 1 and 3, snare on 2 and 4, hi-hat on all eighths, louder on the
    // beats than between them.
    const Pattern rockBeat { { 0, 36, 110 },  { 960, 36, 90 },  { 480, 38, 100 }, { 1440, 38, 120 },
                             { 0, 42, 80 },   { 240, 42, 50 },  { 480, 42, 80 },  { 720, 42, 50 },
                             { 960, 42, 80 }, { 1200, 42, 50 }, { 1440, 42, 80 }, { 1680, 42, 50 } };

    // The same drums, but no hit shares its tick with a hit of that drum in rockBeat. Kick and
    // snare would line up if moved by 240 ticks and the hi-hat if moved by 120, so no single shift
    // fits all three.
    const Pattern anotherSong { { 720, 36, 110 }, { 1680, 36, 90 }, { 1200, 38, 100 }, { 120, 42, 60 },
                                { 360, 42, 60 },  { 600, 42, 60 },  { 840, 42, 60 },   { 1080, 42, 60 },
                                { 1320, 42, 60 }, { 1560, 42, 60 }, { 1800, 42, 60 } };

    /** Bars of a pattern at a tempo (none: a file without tempo), every hit moved by `shiftTicks` and
        by a few ticks of scatter when asked. */
    juce::MidiFile playPattern (const Pattern& pattern, int bars, std::optional<double> bpm, int shiftTicks,
                                bool scatter)
    {
        juce::MidiMessageSequence track;

        // A tempo event holds microseconds per quarter: 138 BPM gives 60,000,000 / 138, rounded to
        // 434783. Without a value no event is written, and the reader has to assume a tempo.
        if (bpm.has_value())
            track.addEvent (juce::MidiMessage::tempoMetaEvent (juce::roundToInt (60.0e6 / *bpm)), 0.0);

        // The generator starts from the same seed in each call, so equal arguments give equal
        // files. The recorded outputs further down depend on that.
        std::mt19937 generator (17);
        std::uniform_int_distribution<int> ticks (-8, 8);

        for (int bar = 0; bar < bars; ++bar)
        {
            for (const auto& [tick, note, velocity] : pattern)
            {
                // The first bar stays empty so that early hits do not fall before the file's
                // start. With a shift of -30 and a scatter of -8, a hit on the first beat lands on
                // 1920 - 38 = 1882.
                const auto at = 1920 * (bar + 1) + tick + shiftTicks + (scatter ? ticks (generator) : 0);
                track.addEvent (juce::MidiMessage::noteOn (10, note, (juce::uint8) velocity), (double) at);
                // A length of 60 ticks keeps notes of one drum apart. The closest spacing used
                // here is 96 ticks, and scatter can narrow it by 16 to 80.
                track.addEvent (juce::MidiMessage::noteOff (10, note), (double) at + 60.0);
            }
        }

        // The note-ons are linked to their note-offs once all events are in, as the list is put in
        // order of time while it is filled.
        track.updateMatchedPairs();
        juce::MidiFile file;
        file.setTicksPerQuarterNote (480);
        file.addTrack (track);
        return file;
    }
}

// The take is rockBeat with scatter, and each reference is wrong in one way: moved by a sixteenth,
// at another tempo, too short, or another song. All must be refused without a preset, while the
// same pattern without scatter must be accepted.
TEST_F (LearnTool, AReferenceThatDoesNotBelongToTheTakeIsRefusedAndNothingWritten)
{
    juce::String error;
    const auto write = [&] (const char* name, const juce::MidiFile& file)
    {
        EXPECT_TRUE (halvestra::host::writeMidiFile (folder.getChildFile (name), file, error)) << error;
        return path (name);
    };

    const auto take = write ("take.mid", playPattern (rockBeat, 16, 138.0, 0, true));
    const auto onGrid = write ("on-grid.mid", playPattern (rockBeat, 16, 138.0, 0, false));

    struct Case
    {
        juce::String reference;
        // One matching reason is enough. The other song needs this, since its hits lack a
        // counterpart but also sit at a steady distance from those of the take.
        juce::StringArray reasons; // any of them
    };
    // The files are written while the table is built. Moving by 120 ticks is a sixteenth, about
    // 109 ms at 138 BPM. The four-bar reference leaves twelve of the take's sixteen bars with
    // nothing to pair with.
    const Case cases[] = {
        { write ("shifted.mid", playPattern (rockBeat, 16, 138.0, 120, false)), { "seems shifted" } },
        { write ("other-tempo.mid", playPattern (rockBeat, 16, 120.0, 0, false)), { "keeps another tempo" } },
        { write ("four-bars.mid", playPattern (rockBeat, 4, 138.0, 0, false)), { "without a counterpart" } },
        { write ("other-song.mid", playPattern (anotherSong, 16, 138.0, 0, false)),
          { "without a counterpart", "seems shifted" } },
    };

    for (const auto& c : cases)
    {
        const auto run = runTool ({ "learn", take, "-o", path ("feel.preset"), "--reference", c.reference });
        EXPECT_NE (run.exitCode, 0) << c.reference << "\n" << run.output;
        EXPECT_TRUE (std::any_of (c.reasons.begin(), c.reasons.end(),
                                  [&run] (const juce::String& reason) { return run.output.contains (reason); }))
            << c.reference << "\n"
            << run.output;
        // This check holds for each case because no earlier run here writes feel.preset. The run
        // that does write it has to stay after the loop.
        EXPECT_FALSE (folder.getChildFile ("feel.preset").exists()) << c.reference;
    }

    // The reference the take was played to is taken, and its report's columns line up.
    const auto run = runTool ({ "learn", take, "-o", path ("feel.preset"), "--reference", onGrid });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    // The first line is the header and the second the row of the kick. Its drum name has to start
    // in the column where the header has "drum".
    const auto lines = juce::StringArray::fromLines (run.output);
    EXPECT_TRUE (lines[0].startsWith ("note")) << run.output;
    EXPECT_EQ (lines[1].indexOf ("Bass Drum 1"), lines[0].indexOf ("drum")) << run.output;
}

// One run takes two files, each with its own drum, tempo and lean, on top of an existing preset.
// It has to learn both drums, keep the rest of that preset, and mention an assumed tempo only for
// the file that has none.
TEST_F (LearnTool, TakesLearnedAsOneMergeIntoAPresetAndSayWhatTheyAssumed)
{
    juce::String error;
    // The kick leans late by 20 ticks in a file without tempo, the snare early by 30 ticks at 100
    // BPM. The scatter of up to 8 ticks on top must not move the learned curve by more than the
    // tolerance.
    ASSERT_TRUE (halvestra::host::writeMidiFile (
        folder.getChildFile ("kick.mid"), playPattern ({ { 0, 36, 100 }, { 960, 36, 60 } }, 8, {}, 20, true), error));
    ASSERT_TRUE (halvestra::host::writeMidiFile (
        folder.getChildFile ("snare.mid"), playPattern ({ { 480, 38, 100 }, { 1440, 38, 60 } }, 8, 100.0, -30, true),
        error));

    const auto ride = breakpointCurve (0, 5, 100, 5, 127, 5);
    // The ride is not played in either take, so it shows what merging keeps. The kick's -40 ms is
    // the opposite of what its take teaches, so it shows that a learned note replaces the merged
    // one.
    const auto existing = writePreset ({ { 51, ride }, { 36, breakpointCurve (0, -40, 100, -40, 127, -40) } },
                                       "existing.preset");

    const auto run = runTool (
        { "learn", path ("kick.mid"), path ("snare.mid"), "-o", path ("feel.preset"), "--merge", existing });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_TRUE (run.output.contains ("no tempo in kick.mid: 120 BPM assumed")) << run.output;
    EXPECT_FALSE (run.output.contains ("no tempo in snare.mid")) << run.output;

    const auto learned = loadPresetInEditor (path ("feel.preset"));
    EXPECT_EQ (learned.at (51), ride) << "a note not learned keeps the merged preset's settings";

    // 20 ticks at 120 BPM are 20.8 ms; 30 ticks at 100 BPM, 37.5 ms.
    EXPECT_NEAR (halvestra::breakpointDelayMs (80, learned.at (36)), 21, 2) << run.output;
    EXPECT_NEAR (halvestra::breakpointDelayMs (80, learned.at (38)), -37, 2) << run.output;
}

namespace
{
    /** The expected files were recorded with JUCE 7, whose drawing JUCE 8 does not repeat pixel for
        pixel: there a picture is only checked to be written. */
    constexpr bool picturesAsRecorded = JUCE_MAJOR_VERSION == 7;

    bool isPicture (const juce::File& file)
    {
        return file.hasFileExtension ("png");
    }

    /** A 64-bit FNV-1a digest of a file's bytes, in hex. */
    juce::String digestOf (const juce::File& file)
    {
        juce::MemoryBlock bytes;
        file.loadFileAsData (bytes);
        // FNV-1a starts from this value, which is also the digest of an empty file. Each byte is
        // mixed in by xor before the multiplication, and the product wraps at 64 bits as the
        // method intends. Changing the order or a constant would make all recorded digests
        // invalid.
        auto hash = (juce::uint64) 0xcbf29ce484222325ull;

        // The cast to an unsigned byte matters where char is signed: 0xff would otherwise widen to
        // 64 one-bits and change the whole hash, not just its low byte.
        for (size_t i = 0; i < bytes.getSize(); ++i)
            hash = (hash ^ (juce::uint8) bytes[i]) * 0x100000001b3ull;

        return juce::String::toHexString ((juce::int64) hash);
    }

    /** What a learn run printed, with the folders of this machine replaced, its exit code, and a
        digest of each file it wrote. */
    juce::String describeRun (const halvestra::test::ToolRun& run, const juce::File& folder, const juce::File& groove,
                              const juce::StringArray& writtenNames)
    {
        // Paths are replaced so that the text does not depend on where the test runs: a preset in
        // the test's folder appears as $FOLDER/feel.preset on a system with forward slashes.
        auto text = "exit " + juce::String (run.exitCode) + "\n"
            + run.output.replace (folder.getFullPathName(), "$FOLDER").replace (groove.getFullPathName(), "$GROOVE");

        for (const auto& name : writtenNames)
        {
            const auto file = folder.getChildFile (name);
            // A missing file is a result of its own and not an error, since refused runs are
            // described too. A picture gets the plain word "written" on builds whose drawing
            // cannot match the recorded digest.
            const auto digest = ! file.existsAsFile()      ? juce::String ("not written")
                : isPicture (file) && ! picturesAsRecorded ? juce::String ("written")
                                                           : digestOf (file);
            text << name << ": " << digest << "\n";
            // The files are removed once described. The next run uses the same names, and a
            // leftover would make a run that wrote nothing look as if it had.
            file.deleteFile();
        }

        return text;
    }

    /** What an expected file says, with a picture's digest as describeRun gives it on this build. */
    juce::String expectedOnThisBuild (const juce::String& recorded)
    {
        if (picturesAsRecorded)
            return recorded;

        // A text that ends in a newline yields an empty last line, so joining the lines restores
        // that newline and the comparison stays exact.
        juce::StringArray lines;
        lines.addLines (recorded);

        // Only the digest of a picture that was written is replaced. "not written" stays, so a
        // missing or unexpected picture still fails, and the preset's digest is compared on all
        // builds.
        for (auto& line : lines)
            if (line.startsWith ("feel.png: ") && line != "feel.png: not written")
                line = "feel.png: written";

        return lines.joinIntoString ("\n");
    }
}

// What learn prints and writes, byte for byte, on the takes above: held against what it gave
// before the learning code moved into a library of its own. HALVESTRA_RECORD_LEARN_OUTPUTS=1
// writes the expected files anew.
TEST_F (LearnTool, PrintsAndWritesWhatItAlwaysHasOnTheSameTakes)
{
    // Filled by the write helper, which uses one string for all files and prints it if a write
    // fails.
    juce::String error;
    const auto write = [&] (const char* name, const juce::MidiFile& file)
    {
        EXPECT_TRUE (halvestra::host::writeMidiFile (folder.getChildFile (name), file, error)) << error;
        return path (name);
    };

    const auto played = writePreset ({ { 36, breakpointCurve (60, 20, 100, 5, 127, 12) },
                                       { 38, breakpointCurve (30, -12, 80, 0, 120, 15) },
                                       { 42, breakpointCurve (0, 8, 64, -6, 100, 12) } },
                                     "played.preset");
    // The seed is given so that the rendered take, and with it the recorded digest, does not
    // change between runs.
    ASSERT_EQ (runTool ({ "render", module, groove.getFullPathName(), path ("rendered.mid"), "--preset", played,
                          "--compensate", "--seed", "7" })
                   .exitCode,
               0);

    // The names given to these files appear in the tool's messages, and so in the recorded texts.
    // Renaming a file, or changing its pattern, means recording again.
    const auto take = write ("take.mid", playPattern (rockBeat, 16, 138.0, 0, true));
    const auto onGrid = write ("on-grid.mid", playPattern (rockBeat, 16, 138.0, 0, false));
    const auto shifted = write ("shifted.mid", playPattern (rockBeat, 16, 138.0, 120, false));
    const auto fourBars = write ("four-bars.mid", playPattern (rockBeat, 4, 138.0, 0, false));
    const auto kick = write ("kick.mid", playPattern ({ { 0, 36, 100 }, { 960, 36, 60 } }, 8, {}, 20, true));
    const auto snare = write ("snare.mid", playPattern ({ { 480, 38, 100 }, { 1440, 38, 60 } }, 8, 100.0, -30, true));
    const auto wide = write ("wide.mid", playPattern (rockBeat, 16, 120.0, 0, true));
    const auto merged = writePreset ({ { 51, breakpointCurve (0, 5, 100, 5, 127, 5) } }, "existing.preset");
    const auto out = path ("feel.preset"), plot = path ("feel.png");

    // The name picks the expected file, so "grid" is held against grid.txt. It has to be unique in
    // the table.
    struct Case
    {
        const char* name;
        juce::StringArray args;
    };
    // Refusals are recorded as well as successes. In "too-few" the take has 32 kicks, 32 snares
    // and 128 hi-hats, so a minimum of 100 leaves the hi-hat alone to be learned.
    const Case cases[] = {
        { "rendered-groove",
          { "learn", path ("rendered.mid"), "-o", out, "--reference", groove.getFullPathName(), "--plot", plot } },
        { "grid", { "learn", take, "-o", out, "--plot", plot } },
        { "reference", { "learn", take, "-o", out, "--reference", onGrid, "--notes", "38,42,50" } },
        { "coarse-grid", { "learn", wide, "-o", out, "--grid", "1/4" } },
        { "triplets", { "learn", take, "-o", out, "--grid", "1/8t", "--min-hits", "20" } },
        { "merged-takes", { "learn", kick, snare, "-o", out, "--merge", merged } },
        { "groove-notes", { "learn", groove.getFullPathName(), "-o", out, "--notes", "42,36,50", "--min-hits", "9" } },
        { "shifted-reference", { "learn", take, "-o", out, "--reference", shifted } },
        { "short-reference", { "learn", take, "-o", out, "--reference", fourBars } },
        { "too-few", { "learn", take, "-o", out, "--min-hits", "100" } },
    };

    const juce::File expectedFolder (HALVESTRA_LEARN_OUTPUTS);
    // Recording needs the value to be exactly 1. With any other value, or none, the expected files
    // are only read.
    const auto record = juce::SystemStats::getEnvironmentVariable ("HALVESTRA_RECORD_LEARN_OUTPUTS", {}) == "1";

    for (const auto& c : cases)
    {
        // Both names are described for each case. A run without --plot therefore has the line
        // "feel.png: not written", and a picture nobody asked for would show.
        const auto described = describeRun (runTool (c.args), folder, groove, { "feel.preset", "feel.png" });
        const auto expectedFile = expectedFolder.getChildFile (juce::String (c.name) + ".txt");

        // Record on a JUCE 7 build: others describe a picture as "written", and that word in an
        // expected file would not match the digest a JUCE 7 build computes.
        if (record)
        {
            // The line ending is given because JUCE would write "\r\n" by default, while the
            // described text uses "\n" and is compared character for character.
            ASSERT_TRUE (expectedFolder.createDirectory()
                         && expectedFile.replaceWithText (described, false, false, "\n"));
        }

        // This runs after recording too, which checks that the new file reads back as the same
        // text.
        EXPECT_EQ (described, expectedOnThisBuild (expectedFile.loadFileAsString())) << c.name;
    }
}

namespace
{
    /** The example take's tracks with each note-on of channel 10 moved onto its sixteenth and then by
        `shiftTicks`: the on-grid part it was played to, lined up or not. */
    juce::MidiFile exampleOnGrid (int shiftTicks)
    {
        juce::MidiFile take, onGrid;
        juce::String error;
        EXPECT_TRUE (halvestra::readMidiFile (juce::File (HALVESTRA_EXAMPLE_TAKE), take, error)) << error;
        // The time format is taken as ticks per quarter: 960 gives a sixteenth of 240. Dividing by
        // 4.0 keeps fractions for formats that are not a multiple of four.
        const auto sixteenth = take.getTimeFormat() / 4.0;
        onGrid.setTicksPerQuarterNote (take.getTimeFormat());

        for (int t = 0; t < take.getNumTracks(); ++t)
        {
            juce::MidiMessageSequence track;

            for (const auto* holder : *take.getTrack (t))
            {
                const auto& message = holder->message;

                // Other events, such as the tempo, are copied at their own time. Note-offs are
                // dropped, since they belong to the old positions, and new ones are made with the
                // moved notes. JUCE counts a note-on with velocity 0 as a note-off, so those are
                // dropped as well.
                if (! message.isNoteOn())
                {
                    if (! message.isNoteOff())
                        track.addEvent (message);

                    continue;
                }

                // With a sixteenth of 240 ticks, a hit at 1000 is 4.17 sixteenths in, goes to 960,
                // and with a shift of 60 ends at 1020.
                const auto tick = std::round (message.getTimeStamp() / sixteenth) * sixteenth + shiftTicks;
                // addEvent adds its second argument to the time the message already has, so the
                // difference is passed: 20 for a hit moved from 1000 to 1020. The new note-off
                // below starts at time 0 and takes the full tick.
                track.addEvent (message, tick - message.getTimeStamp());
                track.addEvent (juce::MidiMessage::noteOff (message.getChannel(), message.getNoteNumber()), tick + 60);
            }

            track.updateMatchedPairs();
            onGrid.addTrack (track);
        }

        return onGrid;
    }

    /** The example take with a bass line on channel 1 in a track of its own: on every eighth, on
        the kick's and the snare's notes among others. */
    juce::MidiFile exampleWithBass()
    {
        juce::MidiFile file;
        juce::String error;
        EXPECT_TRUE (halvestra::readMidiFile (juce::File (HALVESTRA_EXAMPLE_TAKE), file, error)) << error;
        const auto eighth = file.getTimeFormat() / 2;
        juce::MidiMessageSequence bass;

        // Sixteen bars of eight eighths make 128 notes, the number the tool is expected to report
        // as left out.
        for (int step = 0; step < 16 * 8; ++step)
        {
            // Each note is played twice before the next, so a bar runs 36, 36, 38, 38, 40, 40, 43,
            // 43. As 36 and 38 are also the kick and the snare, only the channel tells the bass
            // from the drums.
            const auto note = std::array<int, 4> { 36, 38, 40, 43 }[(size_t) (step / 2) % 4];
            bass.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 90), step * eighth);
            // Ending 10 ticks before the next eighth keeps a repeated note from overlapping
            // itself.
            bass.addEvent (juce::MidiMessage::noteOff (1, note), step * eighth + eighth - 10);
        }

        bass.updateMatchedPairs();
        file.addTrack (bass);
        return file;
    }
}

// Checks how the tool picks a grid, refuses a take or reference that does not fit, and chooses the
// channels to learn. Each case fixes the exit code, a piece of the output and whether a preset is
// left behind.
TEST_F (LearnTool, ATakeThatDoesNotLineUpIsRefusedOrWarnedOfAndOnlyItsDrumsAreLearned)
{
    juce::String error;
    const auto write = [&] (const char* name, const juce::MidiFile& file)
    {
        EXPECT_TRUE (halvestra::host::writeMidiFile (folder.getChildFile (name), file, error)) << error;
        return path (name);
    };

    // Hi-hat on the eighth triplets, kick on 1 and 3, snare on 2 and 4.
    Pattern tripletBeat { { 0, 36, 110 }, { 960, 36, 90 }, { 480, 38, 100 }, { 1440, 38, 120 } };

    // A step of 160 ticks is a third of a quarter, so the hi-hat plays twelve times a bar, louder
    // where a triplet starts on the beat.
    for (int tick = 0; tick < 1920; tick += 160)
        tripletBeat.push_back ({ tick, 42, tick % 480 == 0 ? 80 : 50 });

    // Hi-hat on the quintuplets: on no grid learning finds.
    Pattern quintupletBeat;

    // A step of 96 ticks is a fifth of a quarter. The first hit after the beat is 24 ticks from
    // the nearest sixteenth and 16 from the nearest sixteenth triplet, more than the scatter of 8
    // explains.
    for (int tick = 0; tick < 1920; tick += 96)
        quintupletBeat.push_back ({ tick, 42, 70 });

    const juce::String take = HALVESTRA_EXAMPLE_TAKE;
    const auto triplets = write ("triplets.mid", playPattern (tripletBeat, 16, 100.0, 0, true));
    const auto quintuplets = write ("quintuplets.mid", playPattern (quintupletBeat, 8, 100.0, 0, true));
    const auto twoBars = write ("two-bars.mid", playPattern (rockBeat, 2, 100.0, 0, true));
    // At 96 BPM and 960 ticks a quarter: a sixteenth, and 39 ms.
    const auto sixteenthLate = write ("sixteenth-late.mid", exampleOnGrid (240));
    const auto slightlyLate = write ("slightly-late.mid", exampleOnGrid (60));
    const auto withBass = write ("with-bass.mid", exampleWithBass());
    const auto out = path ("feel.preset");
    // Learned from the example take without the bass, this is the preset that the take with the
    // bass has to reproduce. It needs a name other than `out`, which is deleted before each case.
    ASSERT_EQ (runTool ({ "learn", take, "-o", path ("drums-alone.preset") }).exitCode, 0);

    struct Case
    {
        juce::StringArray args;
        int exitCode;
        juce::String said;
        juce::String sameAs; // a preset it writes byte for byte; empty: any
    };
    // The first two cases are the same run, checked for two parts of its message. The late
    // references differ in degree: a sixteenth is refused, while 39 ms is accepted with a warning.
    // That warning says the drums lean early, because the take is measured against a reference
    // that is late.
    const Case cases[] = {
        { { "learn", take, "-o", out, "--grid", "1/4" }, 1, "does not fit played-take.mid", {} },
        { { "learn", take, "-o", out, "--grid", "1/4" }, 1, "the grid 1/16 fits it (--grid 1/16)", {} },
        { { "learn", triplets, "-o", out }, 0, "grid: 1/8t, the one the take is played on (--grid chooses)", {} },
        { { "learn", triplets, "-o", out, "--grid", "1/16" }, 1, "the grid 1/8t fits it (--grid 1/8t)", {} },
        { { "learn", quintuplets, "-o", out }, 1, "no grid fits quintuplets.mid: of 1/8, 1/8t, 1/16 or 1/16t, ", {} },
        { { "learn", triplets, twoBars, "-o", out },
          0,
          "grids: triplets.mid 1/8t, two-bars.mid 1/8, the ones the takes are played on (--grid chooses)\n"
          "two-bars.mid: 2 bars, fewer than 4: its feel rests on few hits\n",
          {} },
        { { "learn", take, "-o", out, "--reference", sixteenthLate }, 1, "sixteenth-late.mid", {} },
        { { "learn", take, "-o", out, "--reference", slightlyLate }, 0, "warning: every drum leans early, by ", {} },
        { { "learn", withBass, "-o", out },
          0,
          "channels: learned 10 (General MIDI drums); left out 1 (128 notes); --channels chooses",
          path ("drums-alone.preset") },
        { { "learn", withBass, "-o", out, "--channels", "10,1" }, 0, "channels: learned 1, 10\n", {} },
        { { "learn", take, "-o", out, "--channels", "2,3" }, 1, "no note-ons on channels 2, 3 in", {} },
    };

    for (const auto& c : cases)
    {
        const auto& args = c.args;
        // Without this a preset from an earlier case would still be there, and a refused run would
        // seem to have written one.
        juce::File (out).deleteFile();
        const auto run = runTool (args);
        EXPECT_EQ (run.exitCode, c.exitCode) << args.joinIntoString (" ") << "\n" << run.output;
        EXPECT_TRUE (run.output.contains (c.said)) << args.joinIntoString (" ") << "\n" << run.output;
        // The preset has to exist exactly when the run succeeded, so a refusal that writes and a
        // success that does not both fail.
        EXPECT_EQ (juce::File (out).existsAsFile(), c.exitCode == 0) << args.joinIntoString (" ");

        // Byte-for-byte equality shows that the left-out bass had no influence at all on the
        // preset, even on the two notes it shares with the drums.
        if (c.sameAs.isNotEmpty())
        {
            EXPECT_TRUE (juce::File (out).hasIdenticalContentTo (juce::File (c.sameAs))) << args.joinIntoString (" ");
        }
    }
}
