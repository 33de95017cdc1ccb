// The halvestra-host command line, run as a user runs it, on real files in a temporary folder.

#include "MidiFiles.h"
#include "ToolTest.h"
#include "gui/NoteCurve.h"
#include "learn/TempoMap.h"
#include "model/DelayModel.h"
#include "plugin/MidiTakeFile.h"
#include "plugin/PluginProcessor.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <map>
#include <set>
#include <tuple>

using halvestra::test::runTool;

namespace
{
    /** Whether a render report has a row that starts with these cells. */
    bool hasRow (const juce::String& report, const juce::StringArray& cells)
    {
        for (const auto& line : juce::StringArray::fromLines (report))
        {
            auto tokens = juce::StringArray::fromTokens (line, " ", "");
            // The report pads its columns with spaces, so splitting at single spaces leaves empty
            // tokens that would shift the cells.
            tokens.removeEmptyStrings();
            // The line is cut to as many cells as were asked for, so a caller may leave out
            // trailing columns. A line with fewer cells stays shorter and cannot match.
            tokens.removeRange (cells.size(), tokens.size());

            if (tokens == cells)
                return true;
        }

        return false;
    }

    class RenderTool : public halvestra::test::ToolTest
    {
    protected:
        /** Note events of a MIDI file, in ticks. */
        static std::vector<std::pair<double, juce::MidiMessage>> notesOf (const juce::File& file)
        {
            juce::MidiFile midi;
            juce::String error;
            std::vector<std::pair<double, juce::MidiMessage>> notes;

            // An unreadable file gives an empty list and not a failure, so callers compare sizes
            // or contents with what they expect before they rely on the events.
            if (! halvestra::readMidiFile (file, midi, error))
                return notes;

            for (int t = 0; t < midi.getNumTracks(); ++t)
                for (const auto* holder : *midi.getTrack (t))
                    if (holder->message.isNoteOnOrOff())
                        notes.emplace_back (holder->message.getTimeStamp(), holder->message);

            // The tracks are gathered one after the other, so the events have to be put in time
            // order here. Only ticks are compared and the sort is stable, so events on the same
            // tick keep their order in the file, on which the index-by-index comparison of a
            // compensated render depends.
            std::stable_sort (notes.begin(), notes.end(), [] (auto& a, auto& b) { return a.first < b.first; });
            return notes;
        }
    };
}

// Checks the untouched plug-in twice: through the printed report, and by reading the written file
// back and comparing each note event's tick and raw bytes.
TEST_F (RenderTool, RendersTheExampleGrooveOneBeatLater)
{
    const auto out = folder.getChildFile ("out.mid");
    const auto run = runTool ({ "render", module, groove.getFullPathName(), out.getFullPathName() });

    ASSERT_EQ (run.exitCode, 0) << run.output;
    // A beat at 96 BPM is 60000 / 96 = 625 ms. Equal minimum, mean and maximum mean that no event
    // was moved by anything but the beat.
    EXPECT_TRUE (run.output.contains ("events in: 96, out: 96, shift min/mean/max: 625.00 / 625.00 / 625.00 ms"))
        << run.output;
    // The last cell is the note's own offset, which is the shift less the beat: 625.00 - 625.00 =
    // 0.00. The cells before it are the time in, the time out and the shift, in ms.
    EXPECT_TRUE (hasRow (run.output, { "note-on", "10", "C1", "36", "118", "0.00", "625.00", "625.00", "0.00" }))
        << run.output;

    const auto before = notesOf (groove);
    const auto after = notesOf (out);
    ASSERT_EQ (after.size(), before.size());

    // The groove is at 96 BPM with 480 ticks per quarter: one beat is 480 ticks, written at 960 a quarter.
    std::multiset<std::pair<double, juce::String>> expected, actual;

    // Multisets are compared because events that share a tick may be written in another order. An
    // event at tick 240 is expected at (240 + 480) * 2 = 1440.
    for (auto& [tick, m] : before)
        expected.insert ({ (tick + 480.0) * 2.0, juce::String::toHexString (m.getRawData(), m.getRawDataSize()) });

    for (auto& [tick, m] : after)
        actual.insert ({ tick, juce::String::toHexString (m.getRawData(), m.getRawDataSize()) });

    EXPECT_EQ (actual, expected);
}

TEST_F (RenderTool, CompensateTakesBackTheBeatAndKeepsTheNotesOwnOffsets)
{
    const auto plain = folder.getChildFile ("plain.mid");
    const auto moved = folder.getChildFile ("moved.mid");
    const auto run = runTool ({ "render", module, groove.getFullPathName(), plain.getFullPathName(), "--compensate" });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_TRUE (run.output.contains ("written one beat earlier")) << run.output;

    // Without settings every event lands on its own tick again (at 960 ticks a quarter, not 480).
    const auto before = notesOf (groove);
    const auto after = notesOf (plain);
    ASSERT_EQ (after.size(), before.size());

    // With nothing moved, the order of the events must survive as well, so this compares by index
    // where the other checks use multisets.
    for (size_t i = 0; i < before.size(); ++i)
    {
        EXPECT_EQ (after[i].first, before[i].first * 2.0) << i;
        EXPECT_EQ (after[i].second.getDescription(), before[i].second.getDescription()) << i;
    }

    // A snare 25 ms late at 96 BPM, written at 960 ticks per quarter: 25 / (625 / 960) = 38.4 ticks.
    const auto late = runTool ({ "render", module, groove.getFullPathName(), moved.getFullPathName(), "--compensate",
                                 "--set", "note38_lowD=25", "--set", "note38_centerD=25", "--set", "note38_highD=25" });
    ASSERT_EQ (late.exitCode, 0) << late.output;
    std::multiset<std::pair<double, int>> expected, actual;

    // The 38.4 ticks are rounded to the whole tick 38. Note-offs carry the note number too, so a
    // snare's end is expected to move as far as its start. All three delays are set alike above,
    // which makes the offset the same at any velocity.
    for (const auto& [tick, m] : before)
        expected.insert ({ m.getNoteNumber() == 38 ? tick * 2.0 + 38.0 : tick * 2.0, m.getNoteNumber() });

    for (const auto& [tick, m] : notesOf (moved))
        actual.insert ({ tick, m.getNoteNumber() });

    EXPECT_EQ (actual, expected);

    // A kick pulled 4 ms early on the file's first tick cannot be written before the start: the
    // table says it was held there, beside its feel.
    const auto early = runTool ({ "render", module, groove.getFullPathName(), path ("early.mid"), "--compensate",
                                  "--set", "note36_lowD=-4", "--set", "note36_centerD=-4", "--set",
                                  "note36_highD=-4" });
    // The row below shows both sides of the clamp: the time out and the shift are 0.00, where the
    // event was written, while the last cell keeps the -4.00 that was asked for and the asterisk
    // marks the row.
    ASSERT_EQ (early.exitCode, 0) << early.output;
    EXPECT_TRUE (hasRow (early.output, { "note-on", "10", "C1", "36", "118", "0.00", "0.00", "0.00", "-4.00", "*" }))
        << early.output;
    EXPECT_TRUE (early.output.contains ("pulled before the file's start by compensation and held at its start"))
        << early.output;
    // The first render of this test moved nothing before the start, so its report must not have
    // the remark. Otherwise the check above could pass on a line that is printed with any
    // compensated render.
    EXPECT_FALSE (run.output.contains ("held at its start")) << run.output;
}

TEST_F (RenderTool, SyncWritesTheOutputLinedUpWithItsInputAsACompensatingHostPlaysIt)
{
    const auto before = notesOf (groove);
    const auto onTime = folder.getChildFile ("on-time.mid");
    const auto run = runTool (
        { "render", module, groove.getFullPathName(), onTime.getFullPathName(), "--sync", "100" });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    // The latency follows from the headroom and the sample rate: 100 ms at 48 kHz is 4800 samples.
    // The render from a preset below runs at 44100 Hz, where 200 ms are 8820.
    EXPECT_TRUE (run.output.contains ("the plug-in reports 4800 samples of latency (100.00 ms)")) << run.output;
    EXPECT_TRUE (hasRow (run.output, { "note-on", "10", "C1", "36", "118", "0.00", "0.00", "0.00", "0.00" }))
        << run.output;

    std::multiset<std::pair<double, juce::String>> expected, actual;

    // With sync on the output is written less the reported latency, so no beat is added here: an
    // event is expected on its own tick, only doubled for the finer resolution.
    for (const auto& [tick, m] : before)
        expected.insert ({ tick * 2.0, m.getDescription() });

    for (const auto& [tick, m] : notesOf (onTime))
        actual.insert ({ tick, m.getDescription() });

    EXPECT_EQ (actual, expected);

    // Sync from a preset: the snare 25 ms early (38.4 ticks at 96 BPM and 960 a quarter), the hi-hat
    // asking for 300 ms early and held at the headroom of 200 ms (307.2 ticks), the rest on their ticks.
    HalvestraAudioProcessor processor;

    // The three delays of a note are set alike so that the velocity of a hit does not matter. The
    // gain of 200 % set after the loop doubles the hi-hat's -150 ms to the -300 ms that the
    // headroom then cuts to -200.
    for (const auto* field : { "lowD", "centerD", "highD" })
    {
        halvestra::test::setParameter (processor, juce::String ("note38_") + field, -25);
        halvestra::test::setParameter (processor, juce::String ("note42_") + field, -150);
    }

    halvestra::test::setParameter (processor, "note42_delayGain", 200);
    // The headroom is part of the saved state, so the render below needs no `--sync` option: the
    // preset alone must turn it on.
    processor.setSync ({ true, 200 });
    juce::MemoryBlock preset;
    processor.getStateInformation (preset);
    const auto presetFile = folder.getChildFile ("sync.preset");
    ASSERT_TRUE (presetFile.replaceWithData (preset.getData(), preset.getSize()));

    const auto moved = folder.getChildFile ("moved.mid");
    const auto fromPreset = runTool ({ "render", module, groove.getFullPathName(), moved.getFullPathName(), "--preset",
                                       presetFile.getFullPathName(), "--rate", "44100" });
    ASSERT_EQ (fromPreset.exitCode, 0) << fromPreset.output;
    EXPECT_TRUE (fromPreset.output.contains ("the plug-in reports 8820 samples of latency (200.00 ms)"))
        << fromPreset.output;

    std::multiset<std::pair<double, int>> expectedTicks, actualTicks;

    for (const auto& [tick, m] : before)
    {
        // The 38.4 and 307.2 ticks round to 38 and 307. A hi-hat near the start has no room to go
        // that far: one at tick 120 would land at 240 - 307 = -67 and is expected at 0 instead.
        const auto pitch = m.getNoteNumber();
        expectedTicks.insert ({ pitch == 38       ? tick * 2.0 - 38.0
                                    : pitch == 42 ? std::max (0.0, tick * 2.0 - 307.0)
                                                  : tick * 2.0,
                                pitch });
    }

    for (const auto& [tick, m] : notesOf (moved))
        actualTicks.insert ({ tick, m.getNoteNumber() });

    EXPECT_EQ (actualTicks, expectedTicks);
}

TEST_F (RenderTool, SettingsAndPresetsMoveNotes)
{
    const auto withSet = runTool ({ "render", module, groove.getFullPathName(),
                                    folder.getChildFile ("a.mid").getFullPathName(), "--set", "note36_centerD=-10",
                                    "--set", "Delay Gain 36=200", "--tempo", "120" });
    // The tempo option retimes the groove: tick 60 is 62.50 ms at 120 BPM and the beat is 500 ms.
    // The gain of 200 % turns the -10 ms into -20, so the event leaves at 62.50 + 500 - 20 =
    // 542.50 ms.
    ASSERT_EQ (withSet.exitCode, 0) << withSet.output;
    EXPECT_TRUE (hasRow (withSet.output, { "note-off", "10", "C1", "36", "0", "62.50", "542.50", "480.00", "-20.00" }))
        << withSet.output;

    // A preset file is just the state of a processor, so the test makes one by setting parameters
    // on an instance of its own and saving its state to disk.
    HalvestraAudioProcessor processor;
    halvestra::test::setParameter (processor, "note42_lowD", 20);
    halvestra::test::setParameter (processor, "note42_centerD", 20);
    juce::MemoryBlock preset;
    processor.getStateInformation (preset);
    const auto presetFile = folder.getChildFile ("hats.preset");
    ASSERT_TRUE (presetFile.replaceWithData (preset.getData(), preset.getSize()));

    const auto withPreset = runTool ({ "render", module, groove.getFullPathName(),
                                       folder.getChildFile ("b.mid").getFullPathName(), "--preset",
                                       presetFile.getFullPathName(), "--rate", "96000", "--block", "64" });
    // The groove is at its own 96 BPM again: 156.25 + 625 + 20 = 801.25 ms. The other sample rate
    // and the small block must not show in these times.
    ASSERT_EQ (withPreset.exitCode, 0) << withPreset.output;
    EXPECT_TRUE (
        hasRow (withPreset.output, { "note-on", "10", "F#1", "42", "30", "156.25", "801.25", "645.00", "20.00" }))
        << withPreset.output;
}

TEST_F (RenderTool, PlaysUntilTheLongestDelayTheSettingsGiveHasPassed)
{
    // Breakpoints out of order extrapolate the low segment: a hard snare waits about 19 s, and
    // from the second second on, with the automated center delay and gain, up to 114 s.
    const auto out = folder.getChildFile ("long.mid");
    const auto run = runTool ({ "render", module, groove.getFullPathName(), out.getFullPathName(), "--set",
                                "note38_highV=0", "--set", "note38_centerV=1", "--set", "note38_lowV=0", "--set",
                                "note38_lowD=-150", "--at", "1", "note38_centerD=150", "--at", "1",
                                "note38_delayGain=300" });

    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_TRUE (run.output.contains ("events in: 96, out: 96")) << run.output;

    // Read as written: snares held back together share a tick, which a reader that matches
    // note-offs to note-ons would pad with note-offs of its own.
    juce::FileInputStream stream (out);
    juce::MidiFile written;
    ASSERT_TRUE (written.readFrom (stream, false));
    int numEvents = 0;

    for (int track = 0; track < written.getNumTracks(); ++track)
        for (const auto* holder : *written.getTrack (track))
            numEvents += holder->message.isMetaEvent() ? 0 : 1;

    // 96 is the number of events in the groove. A render that stopped before the held snares were
    // due would leave some of them out of the file, even if it exited with 0.
    EXPECT_EQ (numEvents, 96);
}

namespace
{
    struct ReportRow
    {
        juce::String kind;
        int note = -1;
        int velocity = -1;
        double inMs = 0.0, shiftMs = 0.0;
    };

    /** The event rows of a render report. */
    std::vector<ReportRow> reportRows (const juce::String& report)
    {
        std::vector<ReportRow> rows;

        for (const auto& line : juce::StringArray::fromLines (report))
        {
            // Cells are read by position, which works because a note name such as F#1 has no space
            // in it. The time out, cell 6, is not kept: it is the time in plus the shift.
            auto tokens = juce::StringArray::fromTokens (line, " ", "");
            tokens.removeEmptyStrings();

            // Leaves out the heading, the summary lines and the rows of other kinds of event, such
            // as controllers, which have no note and velocity.
            if (tokens.size() < 7 || ! (tokens[0] == "note-on" || tokens[0] == "note-off"))
                continue;

            // kind, channel, note name, note number, velocity, in ms, out ms, shift ms
            rows.push_back ({ tokens[0], tokens[3].getIntValue(), tokens[4].getIntValue(), tokens[5].getDoubleValue(),
                              tokens[7].getDoubleValue() });
        }

        return rows;
    }
}

TEST_F (RenderTool, AutomationMovesNotesFromItsOwnTimeAndRendersTheSameEveryTime)
{
    // A ramp of the kick's center delay, a step every quarter of a second.
    juce::StringArray args { "render", module, groove.getFullPathName() };
    std::map<double, int> ramp;

    // Thirteen steps take the center delay from -120 ms at 0 s, through 0 at 1.5 s, to 120 ms at 3
    // s. Multiples of a quarter are exact in binary, so looking the value up again by `step *
    // 0.25` finds the same key.
    for (int step = 0; step < 13; ++step)
    {
        ramp[step * 0.25] = -120 + 20 * step;
        args.addArray ({ "--at", juce::String (step * 0.25), "note36_centerD=" + juce::String (ramp[step * 0.25]) });
    }

    const auto first = folder.getChildFile ("first.mid"), second = folder.getChildFile ("second.mid");
    auto firstArgs = args, secondArgs = args;
    // Index 3 is the place of the output path, after the command, the module and the input. The
    // options already in the list move behind it.
    firstArgs.insert (3, first.getFullPathName());
    secondArgs.insert (3, second.getFullPathName());
    secondArgs.addArray ({ "--block", "97" });

    const auto run = runTool (firstArgs);
    ASSERT_EQ (run.exitCode, 0) << run.output;

    auto rows = reportRows (run.output);
    // The loop below carries the time the last kick left from one row to the next, so it has to
    // meet the rows in the order of their times in. The stable sort keeps the report's order for
    // rows at the same time.
    std::stable_sort (rows.begin(), rows.end(), [] (auto& a, auto& b) { return a.inMs < b.inMs; });
    auto lastKickOut = 0.0;
    int kicks = 0;

    for (const auto& row : rows)
    {
        if (row.note != 36)
            continue;

        // The settings in force at the note's own time; a kick never overtakes the one before.
        GuiParams settings;
        // `upper_bound` finds the first step after the event, and the one before it is in force.
        // An event at 312.5 ms lies between the steps at 0.25 and 0.5 s and gets -100. There is
        // always a step before, because the ramp starts at 0. The tiny addition keeps an event
        // that falls right on a step from missing it through rounding.
        settings.centerD = std::prev (ramp.upper_bound (row.inMs / 1000.0 + 1.0e-9))->second;
        const auto out = std::max (lastKickOut,
                                   row.inMs + 625.0 + halvestra::breakpointDelayMs (row.velocity, settings));
        // The tolerance is the last decimal that the report prints, since time in and shift are
        // read back from its text.
        EXPECT_NEAR (row.inMs + row.shiftMs, out, 0.01) << row.kind << " at " << row.inMs << " ms";
        lastKickOut = out;
        ++kicks;
    }

    // Counts the rows of note 36, note-ons and note-offs alike, so that the loop cannot pass by
    // finding no kicks at all.
    EXPECT_EQ (kicks, 16);

    // Another block size, and again: the same file, to the byte.
    const auto again = runTool (secondArgs);
    ASSERT_EQ (again.exitCode, 0) << again.output;
    juce::MemoryBlock a, b;
    ASSERT_TRUE (first.loadFileAsData (a) && second.loadFileAsData (b));
    EXPECT_EQ (a, b);

    EXPECT_NE (runTool ({ "render", module, groove.getFullPathName(), first.getFullPathName(), "--at", "x",
                          "note36_centerD=1" })
                   .exitCode,
               0);
    EXPECT_TRUE (runTool ({ "render", module, groove.getFullPathName(), first.getFullPathName(), "--at", "1",
                            "note36_centerD=999" })
                     .output.contains ("outside note36_centerD's range"));
}

TEST_F (RenderTool, EveryKindOfEventLeavesExactlyOneBeatLaterAcrossATempoChange)
{
    // A format-1 file as other MIDI software writes it: running status, a tempo change,
    // controllers, pitch-bend, program change, channel pressure and system exclusive,
    // none of them on a block boundary.
    juce::MemoryOutputStream file;

    // Writes one chunk: a four-letter type, the length as a big-endian number, then the body. The
    // length is taken from the body, so bytes can be added to a track without correcting a count
    // by hand.
    const auto chunk = [&file] (const char* type, std::vector<juce::uint8> body)
    {
        file.write (type, 4);
        file.writeIntBigEndian ((int) body.size());
        file.write (body.data(), body.size());
    };

    chunk ("MThd", { 0, 1, 0, 2, 0x01, 0xe0 });
    chunk ("MTrk",
           { 0x00, 0xff, 0x51, 0x03, 0x07, 0xa1, 0x20,       // 120 BPM
             0x8f, 0x00, 0xff, 0x51, 0x03, 0x09, 0x27, 0xc0, // tick 1920: 100 BPM
             0x00, 0xff, 0x2f, 0x00 });
    // The bytes that open an event give its distance from the event before, not its place in the
    // file. Changing one distance moves all that follow, and the ticks in the remarks have to be
    // worked out again.
    chunk ("MTrk", { 0x0a, 0x99, 0x24, 0x64,                               // tick 10: note-on 36
                     0x0a, 0x26, 0x50,                                     // tick 20: running status, note-on 38
                     0x81, 0x66, 0xb0, 0x07, 0x64,                         // tick 250: CC 7
                     0x83, 0x42, 0xe0, 0x00, 0x50,                         // tick 700: pitch-bend
                     0x64, 0xc0, 0x05,                                     // tick 800: program change
                     0x81, 0x48, 0xd0, 0x3c,                               // tick 1000: channel pressure
                     0x81, 0x48, 0xf0, 0x05, 0x7d, 0x01, 0x02, 0x03, 0xf7, // tick 1200: sysex
                     0x64, 0x89, 0x24, 0x00,                               // tick 1300: note-off 36
                     0x00, 0x26, 0x00,                                     // running status, note-off 38
                     0x85, 0x3c, 0xb0, 0x07, 0x20,                         // tick 2000: CC 7 at 100 BPM
                     0x64, 0xd0, 0x10,                                     // tick 2100: channel pressure
                     0x00, 0xff, 0x2f, 0x00 });

    const auto in = folder.getChildFile ("format1.mid");
    ASSERT_TRUE (in.replaceWithData (file.getData(), file.getDataSize()));

    // Neither block length may matter. The events lie at odd places within both, so an event
    // rounded to the start of its block would miss its tick.
    for (const auto* block : { "512", "1000" })
    {
        const auto out = folder.getChildFile (juce::String ("out-") + block + ".mid");
        const auto run = runTool ({ "render", module, in.getFullPathName(), out.getFullPathName(), "--block", block });
        ASSERT_EQ (run.exitCode, 0) << run.output;
        EXPECT_TRUE (run.output.contains ("events in: 11, out: 11")) << run.output;

        // One beat later is 480 ticks later at either tempo, written at 960 ticks a quarter.
        juce::MidiFile source, rendered;
        juce::String error;
        ASSERT_TRUE (halvestra::readMidiFile (in, source, error) && halvestra::readMidiFile (out, rendered, error))
            << error;

        std::multiset<std::pair<double, juce::String>> expected, actual;

        // Track 1 of the source holds the eleven events and track 0 only the tempi. The controller
        // at tick 2000, after the change, is expected at (2000 + 480) * 2 = 4960, the same sum as
        // for those before the change.
        for (const auto* holder : *source.getTrack (1))
            if (! holder->message.isMetaEvent())
                expected.insert (
                    { (holder->message.getTimeStamp() + 480.0) * 2.0,
                      juce::String::toHexString (holder->message.getRawData(), holder->message.getRawDataSize()) });

        // The output is searched in all its tracks, so this test does not care which track an
        // event was written to. The bytes are compared whole, so channel, value and system
        // exclusive data must be unchanged.
        for (int track = 0; track < rendered.getNumTracks(); ++track)
            for (const auto* holder : *rendered.getTrack (track))
                if (! holder->message.isMetaEvent())
                    actual.insert (
                        { holder->message.getTimeStamp(),
                          juce::String::toHexString (holder->message.getRawData(), holder->message.getRawDataSize()) });

        EXPECT_EQ (actual, expected) << "block " << block;
    }
}

TEST_F (RenderTool, BadInputGetsAClearMessageAndAFailingExit)
{
    // This one text file serves as three kinds of bad input below: as a module, as a MIDI file and
    // as a preset.
    const auto textFile = folder.getChildFile ("notes.mid");
    ASSERT_TRUE (textFile.replaceWithText ("this is not MIDI"));
    const auto out = folder.getChildFile ("out.mid").getFullPathName();
    const auto in = groove.getFullPathName();

    // A copy of the groove, and a link to that copy, as outputs that would overwrite their input.
    const auto copy = folder.getChildFile ("copy.mid");
    ASSERT_TRUE (groove.copyFileTo (copy));
    // The link has a different path from the copy but leads to the same file, so comparing path
    // names alone would not notice that the output is the input.
    const auto link = folder.getChildFile ("link.mid");
    ASSERT_TRUE (copy.createSymbolicLink (link, true));

    HalvestraAudioProcessor processor;
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    // Half of a real state begins like a proper preset, so it tests more than the first bytes. The
    // random file below covers the case where nothing fits.
    const auto truncated = folder.getChildFile ("truncated.preset");
    ASSERT_TRUE (truncated.replaceWithData (state.getData(), state.getSize() / 2));
    const auto randomBytes = folder.getChildFile ("random.preset");
    juce::MemoryBlock noise (4096);
    // The seed is fixed so that the same bytes are tried on each run and a failure can be
    // repeated.
    juce::Random (5).fillBitsRandomly (noise.getData(), noise.getSize());
    ASSERT_TRUE (randomBytes.replaceWithData (noise.getData(), noise.getSize()));

    struct Case
    {
        juce::StringArray args;
        juce::String message;
    };
    // The messages are fragments looked for in the output. Where a name is nearly right, as in
    // `note38_highDelay`, the tool is expected to offer the closest real one, and where a value is
    // out of range it must say what the range is.
    const Case cases[] = {
        { { "render", folder.getChildFile ("missing.vst3").getFullPathName(), in, out }, "no such file" },
        { { "render", textFile.getFullPathName(), in, out }, "not a VST3 module" },
        { { "render", module, folder.getChildFile ("missing.mid").getFullPathName(), out }, "no such MIDI file" },
        { { "render", module, textFile.getFullPathName(), out }, "not a Standard MIDI File" },
        { { "render", module, in, out, "--set", "note38_bogus=1" },
          "unknown parameter \"note38_bogus\" (halvestra-host info MODULE --parameters lists every parameter's ID and "
          "name)" },
        { { "render", module, in, out, "--set", "note38_highDelay=3" }, "did you mean \"note38_highD\"?" },
        { { "render", module, in, out, "--set", "Low Delay 38=3" }, "did you mean \"Low Delay38\"?" },
        { { "render", module, in, out, "--set", "note38_highD=151" }, "outside note38_highD's range -150 to 150" },
        { { "render", module, in, out, "--set", "c1ModeChoice=3" }, "outside c1ModeChoice's range 0 to 2" },
        { { "render", module, in, out, "--set", "c1ModeChoice=maybe" }, "not a whole number" },
        { { "render", module, in, out, "--set", "note38_highD=ten" }, "not a whole number" },
        { { "render", module, in, out, "--at", "60", "note38_highD=3" },
          "is past the end of groove.mid, which ends at " },
        { { "render", module, in, out, "--preset", folder.getChildFile ("none.preset").getFullPathName() },
          "no such preset file: " + folder.getChildFile ("none.preset").getFullPathName() },
        { { "render", module, in, out, "--preset", textFile.getFullPathName() },
          "notes.mid is not a Halvestra preset" },
        { { "render", module, in, out, "--preset", truncated.getFullPathName() },
          "truncated.preset is not a Halvestra preset" },
        { { "render", module, in, out, "--preset", randomBytes.getFullPathName() },
          "random.preset is not a Halvestra preset" },
        { { "render", module, copy.getFullPathName(), copy.getFullPathName() }, "is the input" },
        { { "render", module, copy.getFullPathName(), link.getFullPathName() }, "is the input" },
        { { "info", folder.getFullPathName() }, "not a VST3 module" },
        { { "snapshot", path ("page.gif") },
          "cannot tell which picture to write as page.gif: name a .png or .jpg file" },
    };

    for (const auto& c : cases)
    {
        const auto run = runTool (c.args);
        // The code must be 1 and not just any failure, because 2 is what the tool returns when the
        // command line itself is incomplete, as for `--preset` without a value.
        EXPECT_EQ (run.exitCode, 1) << c.args.joinIntoString (" ");
        EXPECT_TRUE (run.output.contains (c.message)) << c.args.joinIntoString (" ") << "\n" << run.output;
    }

    // The cases that name this output have all failed, so the file must not exist: input and
    // settings have to be checked before anything is written. The same goes for the picture with
    // the unknown ending.
    EXPECT_FALSE (juce::File (out).exists());
    EXPECT_FALSE (folder.getChildFile ("page.png").exists());
    EXPECT_FALSE (folder.getChildFile ("page.gif").exists());

    // Two cases asked to write over this copy, once directly and once through the link. Comparing
    // it with the groove it came from shows that neither opened it for writing.
    juce::MemoryBlock copied, original;
    ASSERT_TRUE (copy.loadFileAsData (copied) && groove.loadFileAsData (original));
    EXPECT_EQ (copied, original) << "the input is left as it was";
}

TEST_F (RenderTool, ChoicesTakeTheirNamesAndSnapshotsSayWhatTheyShow)
{
    // In C1 mode every note takes note 36's settings: the hi-hat moves with them.
    const auto run = runTool ({ "render", module, groove.getFullPathName(), path ("c1.mid"), "--set",
                                "note36_centerD=20", "--set", "note36_highD=20", "--set", "c1ModeChoice=on", "--set",
                                "velocityScaleChoice=100" });
    // `on` is matched without regard to case, and `100` for the velocity scale is taken as the
    // name of a choice, not as an index, since that parameter has only three. Tick 60 of the
    // groove is at 78.12 ms, and 78.12 + 625 + 20 gives 723.12.
    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_TRUE (hasRow (run.output, { "note-off", "10", "F#1", "42", "0", "78.12", "723.12", "645.00", "20.00" }))
        << run.output;

    // A page shows twelve notes and pages count from 0, so page 3 starts at note 36. Page 10 would
    // start at 120 and run past 127, so it is drawn from 116 to stay full.
    const auto snapshot = runTool ({ "snapshot", path ("page.png"), "--page", "10" });
    ASSERT_EQ (snapshot.exitCode, 0) << snapshot.output;
    EXPECT_TRUE (snapshot.output.contains ("(page 10: notes 116 to 127, G#7 to G8)")) << snapshot.output;
    EXPECT_TRUE (juce::ImageFileFormat::loadFrom (folder.getChildFile ("page.png")).isValid());

    // A picture is written in the format its name asks for.
    for (const auto* name : { "page.jpg", "page.JPEG" })
    {
        ASSERT_EQ (runTool ({ "snapshot", path (name) }).exitCode, 0) << name;
        // The loader goes by a file's contents and not its name, so it would also accept a PNG
        // called page.jpg. Asking the JPEG reader first shows that the format really followed the
        // name, in either case of the letters.
        juce::FileInputStream stream (folder.getChildFile (name));
        EXPECT_TRUE (juce::JPEGImageFormat().canUnderstand (stream)) << name;
        EXPECT_TRUE (juce::ImageFileFormat::loadFrom (folder.getChildFile (name)).isValid()) << name;
    }

    // A preset's curves: note 38's row (the third from the bottom) draws its curve.
    HalvestraAudioProcessor source;
    halvestra::test::setNoteParameters (source, 38, halvestra::test::breakpointCurve (30, -12, 80, 0, 120, 15, 6));
    juce::MemoryBlock state;
    source.getStateInformation (state);
    ASSERT_TRUE (folder.getChildFile ("feel.preset").replaceWithData (state.getData(), state.getSize()));

    const auto curves = runTool (
        { "snapshot", path ("curves.png"), "--view", "curves", "--preset", path ("feel.preset") });
    ASSERT_EQ (curves.exitCode, 0) << curves.output;
    EXPECT_TRUE (curves.output.contains ("(page 3: notes 36 to 47, C1 to B1, as curves)")) << curves.output;

    const auto curveRowsIn = [this] (const char* name)
    {
        const auto image = juce::ImageFileFormat::loadFrom (folder.getChildFile (name));
        std::set<int> rows;

        // Rows are 41 pixels high and counted upwards from y = 540, so note 38 on a page that
        // starts at 36 is row 2: y = 440 gives (540 - 440) / 41 = 2. The colour has to match
        // exactly, which works because PNG keeps pixels as they were drawn. A change to the row
        // height or the page's layout needs these numbers changed too.
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y) == NoteCurve::curveColour)
                    rows.insert ((540 - y) / 41);

        return rows;
    };

    EXPECT_TRUE (curveRowsIn ("curves.png").count (2) > 0);
    EXPECT_TRUE (runTool ({ "snapshot", path ("numbers.png"), "--preset", path ("feel.preset") }).exitCode == 0);
    // The same preset without `--view` must show no pixel in the curve colour. That also proves
    // that the colour found above comes from the curves and not from some other part of the page.
    EXPECT_TRUE (curveRowsIn ("numbers.png").empty()) << "the numbers view by default";
    EXPECT_NE (runTool ({ "snapshot", path ("x.png"), "--view", "sideways" }).exitCode, 0);
    EXPECT_NE (runTool ({ "snapshot", path ("x.png"), "--preset", path ("missing.preset") }).exitCode, 0);
}

TEST_F (RenderTool, ASeedRepeatsARenderThatDrawsRandomAmounts)
{
    // Renders the groove with the hi-hat drawn at random between -6 and 6 ms and returns the
    // file's bytes. A null seed leaves the option out. The file name is different for each call,
    // so a render cannot be mistaken for an earlier one.
    const auto render = [this] (const char* name, const char* seed)
    {
        juce::StringArray args { "render",         module,  groove.getFullPathName(), path (name), "--set",
                                 "note42_maxMs=6", "--set", "note42_minMs=-6" };

        if (seed != nullptr)
            args.addArray ({ "--seed", seed });

        const auto run = runTool (args);
        EXPECT_EQ (run.exitCode, 0) << run.output;
        juce::MemoryBlock written;
        folder.getChildFile (name).loadFileAsData (written);
        return written;
    };

    const auto first = render ("a.mid", "2026");
    EXPECT_EQ (render ("b.mid", "2026"), first);
    EXPECT_NE (render ("c.mid", "7"), first);
    // Two renders without a seed are compared with each other here, not with the first. If the
    // tool used a fixed seed of its own they would be equal.
    EXPECT_NE (render ("d.mid", nullptr), render ("e.mid", nullptr)) << "without a seed the draws are new every time";
}

TEST_F (RenderTool, RepeatRendersTheSameGrooveEveryTimeAndAPresetCarriesIt)
{
    const auto render = [this] (const char* name, juce::StringArray extra)
    {
        // The block length is set here for all the renders of this test, so the comparisons below
        // differ only in what `extra` adds.
        juce::StringArray args { "render", module, groove.getFullPathName(), path (name), "--block", "333" };
        args.addArray (extra);
        const auto run = runTool (args);
        EXPECT_EQ (run.exitCode, 0) << run.output;
        juce::MemoryBlock written;
        folder.getChildFile (name).loadFileAsData (written);
        return written;
    };
    const juce::StringArray ranges { "--set", "note42_maxMs=6", "--set", "note42_minMs=-6" };

    // Whatever the instance's own draws start from, and however the render cuts its blocks.
    auto withRepeat = ranges;
    withRepeat.addArray ({ "--repeat", "5" });
    const auto first = render ("a.mid", withRepeat);
    EXPECT_EQ (render ("b.mid", withRepeat), first);
    auto otherBlocks = withRepeat;
    // The instance's own seed is changed, and the higher rate makes a block of 333 samples half as
    // long in time. The repeat number must outweigh both, so the file is still the same to the
    // byte.
    otherBlocks.addArray ({ "--seed", "11", "--rate", "96000" });
    EXPECT_EQ (render ("c.mid", otherBlocks), first);

    auto otherSeed = ranges;
    otherSeed.addArray ({ "--repeat", "6" });
    // Another repeat number must give another groove. Without this check, a render that drew
    // nothing at all would pass the comparisons above.
    EXPECT_NE (render ("d.mid", otherSeed), first);

    // A preset saved with repeat on renders the same.
    HalvestraAudioProcessor source;
    halvestra::test::setParameter (source, "note42_maxMs", 6);
    halvestra::test::setParameter (source, "note42_minMs", -6);
    source.setRepeat ({ true, 5 });
    juce::MemoryBlock preset;
    source.getStateInformation (preset);
    const auto presetFile = folder.getChildFile ("groove.preset");
    ASSERT_TRUE (presetFile.replaceWithData (preset.getData(), preset.getSize()));
    // Neither the ranges nor `--repeat` are given on this command line, so both have to come from
    // the preset.
    EXPECT_EQ (render ("e.mid", { "--preset", presetFile.getFullPathName() }), first);
}

TEST_F (RenderTool, AFormat0FileComesBackAsFormat0WithItsTrackName)
{
    const auto run = runTool ({ "render", module, groove.getFullPathName(), path ("out.mid"), "--compensate" });
    ASSERT_EQ (run.exitCode, 0) << run.output;

    juce::MemoryBlock written;
    ASSERT_TRUE (folder.getChildFile ("out.mid").loadFileAsData (written));
    // A Standard MIDI File starts with a four-byte type and a four-byte length, then the format as
    // two bytes with the high one first. Byte 9 is therefore the low byte of the format.
    EXPECT_EQ (static_cast<const uint8_t*> (written.getData())[9], 0) << "format 0";

    juce::FileInputStream stream (folder.getChildFile ("out.mid"));
    juce::MidiFile file;
    ASSERT_TRUE (file.readFrom (stream));
    // A format 0 file has exactly one track, so the name and the notes must share it. The loop
    // below goes through the whole track because the name need not be its first event.
    ASSERT_EQ (file.getNumTracks(), 1);
    auto named = false;

    for (const auto* holder : *file.getTrack (0))
        named = named || (holder->message.isTrackNameEvent() && holder->message.getTextFromTextMetaEvent() == "Groove");

    EXPECT_TRUE (named);

    // Compensated, the table shows each event where the file has it: on its own tick again.
    EXPECT_TRUE (hasRow (run.output, { "note-on", "10", "C1", "36", "118", "0.00", "0.00", "0.00", "0.00" }))
        << run.output;
}

TEST_F (RenderTool, InfoPrintsWhatAHostSees)
{
    const auto run = runTool ({ "info", module });
    ASSERT_EQ (run.exitCode, 0) << run.output;

    // The lines are fragments, so the wording around them may change. The numbers are tied to the
    // module tests: 1154 parameters of its own, and 16 * 130 = 2080 for the MIDI controllers.
    for (const auto* line : { "Name:        Halvestra", "Category:    Instrument|Synth", "Version:     0.0.1",
                              "Inputs:      0 channels in 0 buses", "Outputs:     2 channels in 1 bus: Output (Stereo)",
                              "MIDI in:     yes", "MIDI out:    yes", "Programs:    1 (\"Default\")",
                              "Parameters:  1154 of the plug-in's own", "first:     velocityScaleChoice (VST3 id",
                              "last:      note127_delayGain (VST3 id", "\"Delay Gain 127\" range 0 .. 300, default 100",
                              "c1ModeChoice: 0 \"0\" (off, as 1: what the editor's \"C1 mode OFF\" sets), 1 \"OFF\" "
                              "(off; default), 2 \"ON\" (on: every note uses note 36's settings)",
                              "--set c1ModeChoice= takes the names off (index 1) or on, or an index",
                              "velocityScaleChoice: 0 \"0\" (scale 127, as 1: what the editor's \"velocity scale 127\" "
                              "sets), 1 \"127\" (scale 127; default), 2 \"100\" (scale 100)",
                              "Framework:   1 bypass, 2080 MIDI CC parameters", "Latency:     0 samples (sync off" })
        EXPECT_TRUE (run.output.contains (line)) << line << "\n" << run.output;

    // Every parameter, a line each, in both orders of the arguments.
    for (const auto& args :
         { juce::StringArray { "info", module, "--parameters" }, juce::StringArray { "info", "--parameters", module } })
    {
        const auto all = runTool (args);
        ASSERT_EQ (all.exitCode, 0) << all.output;
        // The text is trimmed first because its last line break would otherwise count as one more,
        // empty line. The exact count also means that the list comes without a heading or a
        // summary.
        const auto lines = juce::StringArray::fromLines (all.output.trim());
        EXPECT_EQ (lines.size(), 1154) << all.output;

        for (const auto* line : { "c1ModeChoice (VST3 id ", "note64_lowD (VST3 id ",
                                  "\"Delay Gain 127\" range 0 .. 300, default 100", "note0_highV (VST3 id " })
            EXPECT_TRUE (all.output.contains (line)) << line;
    }
}

namespace
{
    /** The bytes of a Standard MIDI File of these tracks, at a resolution, in a format. */
    juce::MemoryBlock midiFileOf (int ticksPerQuarter, int format, const std::vector<juce::MidiMessageSequence>& tracks)
    {
        juce::MidiFile file;
        file.setTicksPerQuarterNote (ticksPerQuarter);

        for (const auto& track : tracks)
            file.addTrack (track);

        juce::MemoryOutputStream stream;
        file.writeTo (stream, format);
        return stream.getMemoryBlock();
    }

    /** Hits on every eighth from bar 1 (kick, snare, hat in turn), a note-off a sixteenth later. */
    juce::MidiMessageSequence eighths (int ticksPerQuarter, int bars, bool offAsNoteOnZero)
    {
        juce::MidiMessageSequence track;

        // Eight steps make a bar of 4/4. The three drums take turns, so a drum comes back every
        // third eighth and falls on different places of the beat.
        for (int step = 0; step < bars * 8; ++step)
        {
            const auto note = std::array { 36, 38, 42 }[(size_t) step % 3];
            // The divisions by 2 and 4 are done in whole numbers, so the resolution must be
            // divisible by 4, as 480 and 96 are. At 480, step 3 falls on tick 720 and its note-off
            // on 840.
            const auto tick = (double) (step * ticksPerQuarter / 2);
            track.addEvent (juce::MidiMessage::noteOn (10, note, (juce::uint8) (60 + step % 60)), tick);
            track.addEvent (offAsNoteOnZero ? juce::MidiMessage::noteOn (10, note, (juce::uint8) 0)
                                            : juce::MidiMessage::noteOff (10, note),
                            tick + ticksPerQuarter / 4);
        }

        return track;
    }

    /** Each note event of a file with its tick, note and whether it starts the note, at the file's resolution. */
    std::multiset<std::tuple<double, int, bool>> noteTicks (const juce::File& file, int* ticksPerQuarter = nullptr)
    {
        juce::MidiFile midi;
        juce::String error;
        std::multiset<std::tuple<double, int, bool>> ticks;
        EXPECT_TRUE (halvestra::readMidiFile (file, midi, error)) << error;

        // JUCE counts a note-on of velocity 0 as a note event but not as a note-on, so it comes
        // out here as the end of a note. Files that write their note-offs either way can thus be
        // compared with one another.
        for (int t = 0; t < midi.getNumTracks(); ++t)
            for (const auto* holder : *midi.getTrack (t))
                if (holder->message.isNoteOnOrOff())
                    ticks.insert ({ holder->message.getTimeStamp(), holder->message.getNoteNumber(),
                                    holder->message.isNoteOn() });

        // The resolution is handed back because the tool chooses it for the output, and the caller
        // needs it to work out the expected ticks.
        if (ticksPerQuarter != nullptr)
            *ticksPerQuarter = midi.getTimeFormat();

        return ticks;
    }

    /** Where a compensated render must write the input's note events: each moved by its note's
        offset in ms on the input's tempo map, at the output's resolution. */
    std::multiset<std::tuple<double, int, bool>> movedBy (const juce::File& input, int outputTicksPerQuarter,
                                                          const std::map<int, double>& offsetMs)
    {
        juce::MidiFile midi;
        juce::String error;
        EXPECT_TRUE (halvestra::readMidiFile (input, midi, error)) << error;
        const halvestra::learn::TempoMap map (halvestra::takeOf (midi), std::nullopt);
        // Ticks of the input are brought to the resolution of the output only after the offset has
        // been added, so rounding happens once, at the end.
        const auto scale = (double) outputTicksPerQuarter / midi.getTimeFormat();
        std::multiset<std::tuple<double, int, bool>> ticks;

        // An event goes from its tick to seconds, is moved, and goes back to a tick on the same
        // map. In the coarse file a snare at tick 48 is at 250 ms; 3 ms later is tick 48.576,
        // which at 960 a quarter is 485.76, rounded to 486.
        for (const auto& [tick, note, isOn] : noteTicks (input))
        {
            const auto found = offsetMs.find (note);
            // A note that is not in the map is expected to stay where it was, so an empty map
            // stands for a render that moves nothing.
            const auto shift = found != offsetMs.end() ? found->second / 1000.0 : 0.0;
            ticks.insert ({ std::round (map.tickAtSeconds (map.secondsAtTick (tick) + shift) * scale), note, isOn });
        }

        return ticks;
    }
}

TEST_F (RenderTool, UnusualFilesAndSettingsComeOutAsThePluginPlayedThem)
{
    // Two bars at 96 BPM, then 128, then 80: the last beat before each change is where a beat
    // taken back at the wrong tempo shows.
    auto tempoTrack = eighths (480, 4, false);
    // The beats last 625, 468.75 and 750 ms. An event delayed by a beat at 96 BPM and moved back
    // by one at 128 would end up 156.25 ms late, far more than the tolerance used below.
    tempoTrack.addEvent (juce::MidiMessage::tempoMetaEvent (625000), 0.0);
    tempoTrack.addEvent (juce::MidiMessage::tempoMetaEvent (468750), 2 * 1920.0);
    tempoTrack.addEvent (juce::MidiMessage::tempoMetaEvent (750000), 3 * 1920.0);
    tempoTrack.sort();
    const auto tempoChanges = folder.getChildFile ("tempo-changes.mid");
    const auto tempoBytes = midiFileOf (480, 0, { tempoTrack });
    ASSERT_TRUE (tempoChanges.replaceWithData (tempoBytes.getData(), tempoBytes.getSize()));

    // Two bars at 120 BPM, then two at 1200, faster than the plug-in plays: it times those at 120.
    auto tooFastTrack = eighths (480, 4, false);
    tooFastTrack.addEvent (juce::MidiMessage::tempoMetaEvent (500000), 0.0);
    // A beat at this tempo lasts 50 ms, but the plug-in delays by the 500 ms of 120 BPM. Taking
    // back only the 50 would leave the notes 450 ms late.
    tooFastTrack.addEvent (juce::MidiMessage::tempoMetaEvent (50000), 2 * 1920.0);
    tooFastTrack.sort();
    const auto tooFast = folder.getChildFile ("too-fast.mid");
    const auto tooFastBytes = midiFileOf (480, 0, { tooFastTrack });
    ASSERT_TRUE (tooFast.replaceWithData (tooFastBytes.getData(), tooFastBytes.getSize()));

    // 96 ticks a quarter at 120 BPM: a tick is 5.2 ms.
    const auto coarse = folder.getChildFile ("coarse.mid");
    const auto coarseBytes = midiFileOf (96, 0, { eighths (96, 2, false) });
    ASSERT_TRUE (coarse.replaceWithData (coarseBytes.getData(), coarseBytes.getSize()));

    // A format-1 file with a tempo track and a named track per drum, its note-offs written as
    // note-ons of velocity 0.
    std::vector<juce::MidiMessageSequence> drumTracks (4);
    drumTracks[0].addEvent (juce::MidiMessage::tempoMetaEvent (500000), 0.0);
    const char* names[] = { "Kick", "Snare", "Hat" };

    for (const auto* holder : eighths (480, 2, true))
    {
        // The index is that of the drum's track, after the tempo track at 0. The names and the
        // checks of the written file use the same order, so all three have to be changed together.
        const auto index = holder->message.getNoteNumber() == 36 ? 1 : holder->message.getNoteNumber() == 38 ? 2 : 3;
        drumTracks[(size_t) index].addEvent (holder->message);
    }

    for (size_t t = 1; t < drumTracks.size(); ++t)
        drumTracks[t].addEvent (juce::MidiMessage::textMetaEvent (3, names[t - 1]), 0.0);

    const auto perDrum = folder.getChildFile ("per-drum.mid");
    const auto perDrumBytes = midiFileOf (480, 1, drumTracks);
    ASSERT_TRUE (perDrum.replaceWithData (perDrumBytes.getData(), perDrumBytes.getSize()));

    // A preset with sync on and no headroom.
    HalvestraAudioProcessor processor;
    // Sync that is on with a headroom of 0 is not the same as sync off: it delays by nothing,
    // whereas sync off delays by a beat. Treating 0 as off would take back a beat that was never
    // added.
    processor.setSync ({ true, 0 });
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    const auto noHeadroom = folder.getChildFile ("no-headroom.preset");
    ASSERT_TRUE (noHeadroom.replaceWithData (state.getData(), state.getSize()));

    // Gives the options that move the snare by the same time at any velocity. Each of the three
    // breakpoint delays has to be set, since a hit between two of them takes a value from both.
    const auto snareLate = [] (int ms)
    {
        juce::StringArray args;

        for (const auto* field : { "lowD", "centerD", "highD" })
            args.addArray ({ "--set", juce::String ("note38_") + field + "=" + juce::String (ms) });

        return args;
    };
    const auto out = folder.getChildFile ("out.mid");
    // Reads the output when it is called, so it may only be used in a check, after that case's
    // render has been written. It takes the resolution from the file and does not assume one.
    const auto expectOnTheirTicks = [&out] (const juce::File& input, const std::map<int, double>& offsetMs)
    {
        auto ticksPerQuarter = 0;
        const auto written = noteTicks (out, &ticksPerQuarter);
        EXPECT_EQ (written, movedBy (input, ticksPerQuarter, offsetMs));
    };

    // A case gives the input and the options, and its check judges the result. The check gets the
    // printed report as an argument and reads the file from `out`, which all cases share.
    struct Case
    {
        const char* what;
        juce::File input;
        juce::StringArray options;
        std::function<void (const juce::String& report)> check;
    };
    const Case cases[] = {
        { "sync with no headroom is sync on, with nothing to take back",
          groove,
          { "--sync", "0", "--compensate" },
          [&] (const juce::String& report)
          {
              EXPECT_TRUE (report.contains ("the plug-in reports 0 samples of latency")) << report;
              // If compensation took back a beat here, the events in the first beat would fall
              // before the start of the file and be held there, and the report would say so.
              EXPECT_FALSE (report.contains ("held at its start")) << report;
              expectOnTheirTicks (groove, {});
          } },
        { "a preset with sync on and no headroom",
          groove,
          { "--preset", noHeadroom.getFullPathName(), "--compensate" },
          [&] (const juce::String&) { expectOnTheirTicks (groove, {}); } },
        { "compensation takes back the beat at the tempo of each event's block", tempoChanges,
          [&]
          {
              auto args = snareLate (20);
              args.add ("--compensate");
              return args;
          }(),
          [&] (const juce::String& report)
          {
              expectOnTheirTicks (tempoChanges, { { 38, 20.0 } });

              // The file and the report are checked apart, because the shift that the table prints
              // must follow the tempo changes too. The tolerance of 0.6 ms is wide enough for
              // rounding and far below the 156.25 ms of a wrong beat.
              for (const auto& row : reportRows (report))
                  EXPECT_NEAR (row.shiftMs, row.note == 38 ? 20.0 : 0.0, 0.6) << row.kind << " at " << row.inMs;
          } },
        { "a tempo faster than the plug-in plays takes back the beat it was timed at", tooFast,
          [&]
          {
              auto args = snareLate (20);
              args.add ("--compensate");
              return args;
          }(),
          [&] (const juce::String&) {
              expectOnTheirTicks (tooFast, { { 38, 20.0 } });
          } },
        { "a coarse file is written finely enough for a 3 ms offset", coarse,
          [&]
          {
              auto args = snareLate (3);
              args.add ("--compensate");
              return args;
          }(),
          [&] (const juce::String& report)
          {
              // At 96 ticks a quarter, 3 ms are 0.576 of a tick and could only be written as
              // nothing or as a whole tick of 5.2 ms. At 960 they are 5.76 ticks.
              EXPECT_TRUE (report.contains ("at 960 ticks a quarter (the input has 96")) << report;
              expectOnTheirTicks (coarse, { { 38, 3.0 } });
          } },
        { "a track per drum keeps its track, its name and the file's format",
          perDrum,
          {},
          [&] (const juce::String&)
          {
              juce::MemoryBlock bytes;
              ASSERT_TRUE (out.loadFileAsData (bytes));
              EXPECT_EQ (static_cast<const uint8_t*> (bytes.getData())[9], 1) << "format 1";
              juce::MidiFile written;
              juce::String error;
              ASSERT_TRUE (halvestra::readMidiFile (out, written, error)) << error;
              ASSERT_EQ (written.getNumTracks(), 4);

              for (int t = 1; t < 4; ++t)
              {
                  // Names are gathered in a set and compared whole, so a track without a name
                  // fails, and so does one that took over the name of another drum.
                  std::set<juce::String> named;
                  std::set<int> notes;
                  auto events = 0;

                  for (const auto* holder : *written.getTrack (t))
                  {
                      if (holder->message.isTrackNameEvent())
                          named.insert (holder->message.getTextFromTextMetaEvent());
                      else if (! holder->message.isMetaEvent())
                      {
                          notes.insert (holder->message.getNoteNumber());
                          ++events;
                      }
                  }

                  EXPECT_EQ (named, std::set<juce::String> { names[t - 1] }) << t;
                  // Just the one note may appear in the track, which shows that the drums were not
                  // mixed on the way through the plug-in.
                  const std::set<int> drum { std::array { 36, 38, 42 }[(size_t) t - 1] };
                  EXPECT_EQ (notes, drum) << t;
                  // One is taken off for the name that was added to the track at tick 0. What
                  // remains are the note events, so none may be lost or doubled.
                  EXPECT_EQ (events, drumTracks[(size_t) t].getNumEvents() - 1) << t;
              }
          } },
        { "note-offs written as note-ons of velocity 0 are paired with their inputs",
          perDrum,
          {},
          [&] (const juce::String& report)
          {
              EXPECT_FALSE (report.contains (" ? ")) << report;
              // Two bars of eighths are 16 hits, each with a start and an end, which makes 32
              // rows. No settings are given and nothing is compensated, so each is shifted by just
              // the beat of 500 ms.
              EXPECT_EQ (reportRows (report).size(), (size_t) 32) << report;

              for (const auto& row : reportRows (report))
                  EXPECT_NEAR (row.shiftMs, 500.0, 0.01) << row.kind << " at " << row.inMs;
          } },
        { "notes held at the sync headroom are named",
          groove,
          { "--sync", "50", "--set", "note42_lowD=-100", "--set", "note42_centerD=-100", "--set", "note42_highD=-100" },
          [&] (const juce::String& report)
          {
              // The hi-hat asks for 100 ms early where the headroom allows 50, so 50 ms are out of
              // reach. The kick has no offset and must not be named.
              EXPECT_TRUE (report.contains ("sync: note 42 can reach 50 ms past the headroom of 50 ms: ")) << report;
              EXPECT_TRUE (report.contains ("events left at once, held at the headroom")) << report;
              EXPECT_FALSE (report.contains ("note 36 can reach")) << report;
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // All cases write to the same path. Deleting the file first makes sure that a check cannot
        // read the output of the case before it.
        out.deleteFile();
        auto args = juce::StringArray { "render", module, c.input.getFullPathName(), out.getFullPathName() };
        args.addArray (c.options);
        const auto run = runTool (args);
        ASSERT_EQ (run.exitCode, 0) << run.output;
        EXPECT_TRUE (run.output.contains ("wrote " + out.getFullPathName())) << run.output;
        c.check (run.output);
    }
}

TEST_F (RenderTool, APresetsGroovePlaysFromTheTimelineAndInfoShowsIt)
{
    // The hi-hat on every sixteenth: 0, 25, -25 and 50 ms at the beat's four positions (0, 38.4,
    // -38.4 and 76.8 ticks at 96 BPM and 960 a quarter). The rest of the part has no groove.
    constexpr int hatOffsetsMs[] = { 0, 25, -25, 50 };
    HalvestraAudioProcessor processor;
    // The settings are changed in a copy, so the processor knows nothing of the offsets until they
    // are handed back with `setGroove` below.
    auto grooveSettings = processor.getGroove();
    grooveSettings.on = true;

    for (int position = 0; position < 4; ++position)
        grooveSettings.setOffset (42, position, hatOffsetsMs[position]);

    processor.setGroove (grooveSettings);
    juce::MemoryBlock preset;
    processor.getStateInformation (preset);
    const auto presetFile = folder.getChildFile ("groove.preset");
    ASSERT_TRUE (presetFile.replaceWithData (preset.getData(), preset.getSize()));

    const auto out = folder.getChildFile ("grooved.mid");
    const auto run = runTool ({ "render", module, groove.getFullPathName(), out.getFullPathName(), "--preset",
                                presetFile.getFullPathName(), "--compensate", "--block", "100" });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_TRUE (run.output.contains ("groove: on, grid 1/16, amount 100 %, offsets for 1 note, played from each "
                                      "note-on's place on the tempo map's timeline"))
        << run.output;
    // This is the hi-hat on the second sixteenth, tick 120 of the groove, so it takes the offset
    // at position 1. The kick and the snare have no offsets and stay on their ticks.
    EXPECT_TRUE (hasRow (run.output, { "note-on", "10", "F#1", "42", "30", "156.25", "181.00", "24.75", "25.00" }))
        << run.output;

    // Each note-on where its sixteenth's offset puts it, its note-off as far: every note keeps its length.
    std::multiset<std::pair<double, juce::String>> expected, actual;

    for (const auto& [tick, m] : notesOf (groove))
    {
        const auto isHat = m.getNoteNumber() == 42;
        // A note-off takes the offset of its note-on, so its place in the beat is looked up 60
        // ticks earlier, which is how long the groove's hi-hats last. One that starts at tick 240
        // is at position 2 and moves by -25 ms, or -38 ticks: it is expected at 480 - 38 = 442 and
        // its end, from tick 300, at 600 - 38 = 562.
        const auto onTick = m.isNoteOn() ? tick : tick - 60.0;
        const auto ms = isHat ? hatOffsetsMs[(int) std::lround (onTick / 120.0) % 4] : 0;
        expected.insert ({ tick * 2.0 + std::round (ms * 1.536), m.getDescription() });
    }

    for (const auto& [tick, m] : notesOf (out))
        actual.insert ({ tick, m.getDescription() });

    EXPECT_EQ (actual, expected);

    // info shows the module's groove (none), and a preset's.
    const auto info = runTool ({ "info", module });
    ASSERT_EQ (info.exitCode, 0) << info.output;
    // The line break is part of the text, so nothing may follow `no offsets` on the line. With the
    // preset below, the same line must go on to the offsets, and a line per note must follow.
    EXPECT_TRUE (info.output.contains ("Groove:      off, grid 1/16, amount 100 %, no offsets\n")) << info.output;

    const auto withPreset = runTool ({ "info", module, "--preset", presetFile.getFullPathName() });
    ASSERT_EQ (withPreset.exitCode, 0) << withPreset.output;
    EXPECT_TRUE (withPreset.output.contains ("Groove:      on, grid 1/16, amount 100 %, offsets for 1 note (ms at each "
                                             "position of the beat):\n  note 42: 0 25 -25 50\n"))
        << withPreset.output;
    // The whole output is compared, so the options may stand before or after the module without
    // any difference. The next line leaves out the option's value, which is a mistake in the
    // command line and gives 2, not 1.
    EXPECT_EQ (runTool ({ "info", "--preset", presetFile.getFullPathName(), module }).output, withPreset.output);
    EXPECT_EQ (runTool ({ "info", module, "--preset" }).exitCode, 2);
}
