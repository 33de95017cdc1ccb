// Learning in the editor: takes dropped onto a real window, the panel's report, apply and cancel,
// the host tool's messages for what cannot be learned, and a window closed while learning runs.

#include "DrumRecordings.h"
#include "EditorTestSupport.h"
#include "MidiFiles.h"
#include "ToolTest.h"
#include "gui/LearnPanel.h"
#include "plugin/AudioTakeFile.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <new>
#include <stdexcept>

using namespace halvestra::test;

namespace
{
    /** A WAV file of 16-bit silence as long as asked, made in an instant: its header, and then the
        file grown to its length without writing its samples. */
    bool writeSilentWav (const juce::File& file, double seconds, int rate, int channels)
    {
        // For example, 1201 seconds at 8000 Hz in mono are 9,608,000 frames, or 19,216,000 bytes
        // at two bytes a sample. The sizes are 32-bit, as in the file's header, so a length must
        // stay below 4 GiB.
        const auto frames = (juce::uint32) std::llround (seconds * rate);
        const auto dataBytes = frames * (juce::uint32) channels * 2;
        juce::MemoryOutputStream header;
        header.write ("RIFF", 4);
        // The RIFF size leaves out its own first 8 bytes: the header is 44 bytes long, so 36 of
        // them count, plus the samples.
        header.writeInt ((int) (36 + dataBytes));
        header.write ("WAVEfmt ", 8);
        // The format block is 16 bytes long, and the 1 after it means plain PCM. writeInt and
        // writeShort put the low byte first, as WAV needs.
        header.writeInt (16);
        header.writeShort (1);
        header.writeShort ((short) channels);
        header.writeInt (rate);
        // Bytes per second, then bytes per frame: 48000 Hz in stereo gives 192,000 and 4. Both
        // must agree with the rate, the channels and the 16 bits written beside them.
        header.writeInt (rate * channels * 2);
        header.writeShort ((short) (channels * 2));
        header.writeShort (16);
        header.write ("data", 4);
        header.writeInt ((int) dataBytes);

        if (! file.replaceWithData (header.getData(), header.getDataSize()))
            return false;

        std::error_code error;
        // The bytes added by growing the file read as zero, which is silence in 16-bit samples.
        // With an error code passed in, a failure such as a full disk comes back as false and not
        // as an exception.
        std::filesystem::resize_file (file.getFullPathName().toStdString(), header.getDataSize() + dataBytes, error);
        return ! error;
    }

    class LearnPanelTest : public ToolTest
    {
    protected:
        // Declared before the editor so that it outlives it. Tests can then close the window and
        // still look at the parameters.
        HalvestraAudioProcessor processor;
        std::unique_ptr<HalvestraAudioProcessorEditor> editor = std::make_unique<HalvestraAudioProcessorEditor> (
            processor);
        const juce::File take { HALVESTRA_EXAMPLE_TAKE };

        void SetUp() override
        {
            // The base class prepares first: this override hides its SetUp, which would otherwise
            // not run.
            ToolTest::SetUp();
            editor->addToDesktop (0);
            editor->setVisible (true);
        }

        // Calls the two handlers a real drag would reach, and drops nothing the editor does not
        // want. A failed assertion leaves this helper alone, so tests check for the panel or
        // question they expect.
        void drop (const juce::StringArray& files)
        {
            ASSERT_TRUE (editor->isInterestedInFileDrag (files));
            editor->filesDropped (files, 300, 300);
        }

        /** The panel once its learning has finished. */
        LearnPanel& learned()
        {
            auto* panel = editor->getLearnPanel();
            EXPECT_NE (panel, nullptr);
            // The learning ends while messages are being pumped; the further 100 ms let whatever
            // was posted at its end arrive before the report is read. It can be called again when
            // the same panel learns anew.
            pumpMessagesUntil ([panel] { return ! panel->isLearning(); });
            pumpMessages (100);
            return *panel;
        }

        /** What the host tool says about learning these takes, without its name. */
        juce::StringArray toolMessages (const juce::StringArray& args)
        {
            juce::StringArray all { "learn" };
            all.addArray (args);
            all.addArray ({ "-o", path ("tool.preset") });
            juce::StringArray messages;

            // Keeps the lines that carry the tool's name and cuts the name off, so
            // "halvestra-host: no tempo in x.mid" becomes "no tempo in x.mid". Lines ending in ";
            // nothing written" are dropped, since the panel has no output file to speak of.
            for (const auto& line : juce::StringArray::fromLines (runTool (all).output))
                if (line.startsWith ("halvestra-host: ") && ! line.endsWith ("; nothing written"))
                    messages.add (line.fromFirstOccurrenceOf ("halvestra-host: ", false, false));

            return messages;
        }
    };
}

TEST_F (LearnPanelTest, ADroppedTakeAppliedSetsWhatLearnWritesEachAsOneGesture)
{
    drop ({ take.getFullPathName() });
    auto& panel = learned();

    for (const auto* text : { "Bass Drum 1", "Acoustic Snare", "Closed Hi-Hat", "shape", "cv ms", "none ms" })
        EXPECT_TRUE (panel.getReport().contains (text)) << text << "\n" << panel.getReport();

    EXPECT_TRUE (panel.getPicture().isValid());
    EXPECT_TRUE (panel.canApply());
    EXPECT_EQ (panel.getMessages(), "");

    // The tool learns as the panel does, against the grid the take is played on.
    ASSERT_EQ (runTool ({ "learn", take.getFullPathName(), "-o", path ("feel.preset") }).exitCode, 0);
    // The tool's preset is loaded into a second processor as a host would restore it, so panel and
    // tool can be compared parameter by parameter.
    HalvestraAudioProcessor fromTool;
    juce::MemoryBlock preset;
    ASSERT_TRUE (folder.getChildFile ("feel.preset").loadFileAsData (preset));
    fromTool.setStateInformation (preset.getData(), (int) preset.getSize());

    const auto before = allValues (processor);
    // The listener is attached after learning and just before the click, so what it hears comes
    // from applying.
    HostListener host (processor);
    // The click closes the panel, so the reference to it must not be used after this line.
    child<juce::TextButton> (panel, "learnApply").onClick();

    EXPECT_EQ (allValues (processor), allValues (fromTool));
    EXPECT_EQ (editor->getLearnPanel(), nullptr) << "apply closes the panel";

    const auto after = allValues (processor);
    int changed = 0;

    for (size_t index = 0; index < after.size(); ++index)
    {
        const auto heard = host.heard[(int) index];

        if (! juce::approximatelyEqual (after[index], before[index]))
        {
            // One start, one change and one end, in that order: a parameter set twice or without
            // its gesture would give another string.
            EXPECT_EQ (heard, "<=>") << "parameter " << index;
            ++changed;
        }
        else
        {
            // A parameter that keeps its value must stay silent too, without even an empty
            // gesture.
            EXPECT_EQ (heard, "") << "parameter " << index;
        }
    }

    // Without this the loop would also pass if applying had changed nothing at all.
    EXPECT_GT (changed, 12);
}

TEST_F (LearnPanelTest, CancelAndAnotherGridChangeNothingUntilApplied)
{
    const auto before = allValues (processor);
    drop ({ take.getFullPathName() });
    auto& panel = learned();
    // Kept as a copy, because the panel replaces its report when it learns again below.
    const auto atSixteenths = panel.getReport();

    // Learned against the grid the take is played on, which the selector and the report name.
    auto& grid = panel.getGridSelector();
    EXPECT_EQ (grid.getText(), "against the grid found: 1/16");
    EXPECT_TRUE (atSixteenths.contains ("grid: 1/16, the one the take is played on")) << atSixteenths;
    EXPECT_EQ (grid.getItemText (1), "against the grid 1/16");
    EXPECT_EQ (grid.getItemText (2), "against the grid 1/4");
    // The synchronous notification runs the panel's handler inside this call, so the new learning
    // has been started before learned() begins to wait for its end.
    grid.setSelectedItemIndex (2, juce::sendNotificationSync);
    learned();
    EXPECT_TRUE (panel.getMessages().contains ("the grid 1/4 does not fit played-take.mid")) << panel.getMessages();
    EXPECT_NE (panel.getReport(), atSixteenths);
    // The report was renewed, but a grid that does not fit leaves nothing to apply.
    EXPECT_FALSE (panel.canApply());

    child<juce::TextButton> (panel, "learnCancel").onClick();
    EXPECT_EQ (editor->getLearnPanel(), nullptr);
    EXPECT_EQ (allValues (processor), before);
}

TEST_F (LearnPanelTest, WhatCannotBeLearnedSaysWhatTheToolSaysAndChangesNothing)
{
    // The name ends like a MIDI file's, so the drop is accepted and it is the content that fails.
    const auto textFile = folder.getChildFile ("notes.mid");
    ASSERT_TRUE (textFile.replaceWithText ("this is not MIDI"));
    juce::MemoryBlock bytes;
    ASSERT_TRUE (groove.loadFileAsData (bytes));
    // Bytes 8 and 9 of a MIDI file hold its format, high byte first, so this turns the groove into
    // a format 2 file and leaves the rest as it was.
    bytes[9] = 2;
    const auto patterns = folder.getChildFile ("patterns.mid");
    ASSERT_TRUE (patterns.replaceWithData (bytes.getData(), bytes.getSize()));

    // The groove without its tempo: learned at 120 BPM, with a notice.
    juce::MidiFile withTempo, withoutTempo;
    juce::String error;
    ASSERT_TRUE (halvestra::readMidiFile (groove, withTempo, error)) << error;
    juce::MidiMessageSequence notes;

    // Copies the events of the first track except those that set a tempo.
    for (const auto* holder : *withTempo.getTrack (0))
        if (! holder->message.isTempoMetaEvent())
            notes.addEvent (holder->message);

    // Event times are counted in ticks, so the copy needs the same ticks per quarter note, or its
    // notes would move.
    withoutTempo.setTicksPerQuarterNote (withTempo.getTimeFormat());
    withoutTempo.addTrack (notes);
    const auto noTempo = folder.getChildFile ("no-tempo.mid");
    ASSERT_TRUE (halvestra::host::writeMidiFile (noTempo, withoutTempo, error)) << error;

    // A default-constructed reference file means that the takes are measured against the grid
    // instead.
    struct Case
    {
        juce::StringArray takes;
        juce::File reference;
        juce::String expected;
        juce::String grid = "1/16"; // the panel keeps the grid chosen last for the next take
    };
    const Case cases[] = {
        { { take.getFullPathName() }, {}, "the grid 1/16 fits it", "1/4" },
        { { textFile.getFullPathName() }, {}, "not a Standard MIDI File" },
        { { patterns.getFullPathName() }, {}, "is a format 2 MIDI file" },
        { { take.getFullPathName() }, groove, "the reference groove.mid" },
        { { noTempo.getFullPathName() }, {}, "no tempo in no-tempo.mid: 120 BPM assumed" },
    };

    const auto before = allValues (processor);

    for (const auto& c : cases)
    {
        drop (c.takes);
        auto* panel = editor->getLearnPanel();
        ASSERT_NE (panel, nullptr);

        // Set for each case, also where it is the default, since the choice made by the first
        // case, 1/4, would otherwise carry over.
        panel->measureAgainstGrid (c.grid);

        if (c.reference != juce::File())
            panel->measureAgainstReference (c.reference);

        learned();
        auto args = c.takes;

        // The tool is given the same yardstick as the panel, a reference or a grid but not both,
        // so that their messages can be compared.
        if (c.reference != juce::File())
            args.addArray ({ "--reference", c.reference.getFullPathName() });
        else
            args.addArray ({ "--grid", c.grid });

        const auto messages = toolMessages (args);
        // With no messages from the tool the loop below would check nothing and pass.
        EXPECT_FALSE (messages.isEmpty()) << c.expected;

        // The panel may say more than the tool, but nothing the tool says may be missing from it.
        for (const auto& message : messages)
            EXPECT_TRUE (panel->getMessages().contains (message)) << message << "\n" << panel->getMessages();

        EXPECT_TRUE (panel->getMessages().contains (c.expected)) << panel->getMessages();
        // Closes the panel, so that the next case's messages cannot be mixed up with this one's.
        panel->cancel();
    }

    EXPECT_EQ (allValues (processor), before);

    // A notice leaves what was learned to apply; an error leaves nothing.
    drop ({ noTempo.getFullPathName() });
    EXPECT_TRUE (learned().canApply());
    drop ({ textFile.getFullPathName() });
    EXPECT_FALSE (learned().canApply());

    // A bass beside the drums is left out, and the report says so.
    juce::MidiMessageSequence bass;
    // Note 36 is the bass drum's number as well, so it is the channel, 1 and not 10, that tells
    // this note from the drums. The cast selects the overload that takes a velocity from 0 to 127
    // rather than a fraction.
    bass.addEvent (juce::MidiMessage::noteOn (1, 36, (juce::uint8) 90), 0.0);
    bass.addEvent (juce::MidiMessage::noteOff (1, 36), 100.0);
    // Added to the file that still has its tempo, so no notice about a missing tempo comes into
    // this check.
    withTempo.addTrack (bass);
    const auto withBass = folder.getChildFile ("with-bass.mid");
    ASSERT_TRUE (halvestra::host::writeMidiFile (withBass, withTempo, error)) << error;
    drop ({ withBass.getFullPathName() });
    auto& panel = learned();
    EXPECT_TRUE (panel.getReport().contains ("channels: learned 10 (General MIDI drums); left out 1 (1 note)"))
        << panel.getReport();
    EXPECT_TRUE (panel.canApply());
}

TEST_F (LearnPanelTest, InC1ModeThePanelSaysOnlyNote36Counts)
{
    // The mode is set before the drop, so it is already on when the panel appears.
    setParameter (processor, halvestra::c1ModeChoiceId, halvestra::choiceIndexOn);
    drop ({ take.getFullPathName() });
    EXPECT_TRUE (learned().getMessages().contains ("C1 mode is on: only note 36's settings are used while it is on"));
}

TEST_F (LearnPanelTest, ClosingTheWindowWhileALongLearnRunsAppliesNothing)
{
    juce::StringArray takes;

    // Sixty takes make the learning last well beyond the 200 ms pumped below, and each copy needs
    // a name of its own.
    for (int i = 0; i < 60; ++i)
    {
        const auto copy = folder.getChildFile ("take" + juce::String (i) + ".mid");
        ASSERT_TRUE (take.copyFileTo (copy));
        takes.add (copy.getFullPathName());
    }

    const auto before = allValues (processor);
    drop (takes);
    pumpMessages (200);
    ASSERT_NE (editor->getLearnPanel(), nullptr);
    // If the learning had already ended, closing the window would interrupt nothing and the test
    // would prove nothing.
    ASSERT_TRUE (editor->getLearnPanel()->isLearning()) << "still learning when the window closes";

    const auto started = std::chrono::steady_clock::now();
    editor.reset();
    const auto closing = std::chrono::steady_clock::now() - started;
    EXPECT_LT (closing, std::chrono::seconds (5)) << "the window closes without waiting for the fit";

    // Gives a late result the time to arrive: messages are still handled after the window has
    // gone, and none of them may change a parameter.
    pumpMessages (500);
    EXPECT_EQ (allValues (processor), before);
}

TEST_F (LearnPanelTest, ALearnThatFailsSaysWhyAndAppliesNothing)
{
    const auto tooLong = folder.getChildFile ("too long.wav");
    // One second over the limit: 20 * 60 + 1 = 1201 seconds. The low rate and the single channel
    // keep the file small.
    ASSERT_TRUE (writeSilentWav (tooLong, halvestra::longestRecordingMinutes * 60.0 + 1.0, 8000, 1));

    struct Case
    {
        const char* what;
        // Called by the panel before it reads its files. Throwing from it brings about failures
        // that files alone could not cause on demand; left empty, it does nothing.
        std::function<void()> beforeReading;
        std::vector<halvestra::RecordingFile> recordings;
        juce::String expected;
    };

    // Lack of memory has a fixed message of its own, while any other exception's text is put after
    // "learning failed: ".
    const Case cases[] = {
        { "out of memory", [] { throw std::bad_alloc(); }, {}, "not enough memory to learn from these files" },
        { "any other failure",
          [] { throw std::runtime_error ("the disk went away"); },
          {},
          "learning failed: the disk went away" },
        { "a recording longer than learning reads",
          {},
          { { tooLong, { 36 }, false } },
          "too long.wav is longer than 20 minutes, the longest recording learning reads" },
    };

    const auto before = allValues (processor);

    for (const auto& c : cases)
    {
        // A panel of its own for each case, without an editor, so messages from one failure cannot
        // satisfy the next check.
        LearnPanel panel (processor, {});
        // Set before learnFrom, which starts the learning that calls it.
        panel.beforeReading = c.beforeReading;
        // Exactly one kind of input is given: the recordings if the case has some, or else the
        // example take.
        panel.learnFrom (c.recordings.empty() ? juce::Array<juce::File> { take } : juce::Array<juce::File>(),
                         c.recordings, 120.0);
        pumpMessagesUntil ([&panel] { return ! panel.isLearning(); });

        EXPECT_TRUE (panel.getMessages().contains (c.expected)) << c.what << ": " << panel.getMessages();
        EXPECT_FALSE (panel.canApply()) << c.what;
    }

    EXPECT_EQ (allValues (processor), before);
}

TEST_F (LearnPanelTest, ClosingTheWindowWhileALongRecordingIsReadReturnsAtOnce)
{
    // Nearly as long as learning reads, at a studio's rate in stereo: reading it takes seconds.
    const auto recording = folder.getChildFile ("long kick.wav");
    // 30 seconds under the limit, so it is read and not refused: 1170 seconds at 48000 Hz are
    // 56,160,000 frames, or 224,640,000 bytes in stereo.
    ASSERT_TRUE (writeSilentWav (recording, halvestra::longestRecordingMinutes * 60.0 - 30.0, 48000, 2));

    drop ({ recording.getFullPathName() });
    // Recordings do not say which drums they hold, so the drop opens a question first, and the
    // panel comes after the answer.
    auto* question = editor->getRecordingsQuestion();
    ASSERT_NE (question, nullptr);
    question->getWindow().getTextEditor ("note0")->setText ("36");
    // Ends the question with 1, which accepts the answers; 0 cancels it. The answer is handled
    // while messages are pumped, so the panel cannot be expected before the wait below.
    question->getWindow().exitModalState (1);
    pumpMessagesUntil ([this] { return editor->getLearnPanel() != nullptr; });
    ASSERT_NE (editor->getLearnPanel(), nullptr);
    pumpMessages (100);
    ASSERT_TRUE (editor->getLearnPanel()->isLearning()) << "still learning when the window closes";

    const auto started = std::chrono::steady_clock::now();
    editor.reset();
    // Far less than the seconds that reading the file takes, so the reading has to be given up
    // midway rather than finished.
    EXPECT_LT (std::chrono::steady_clock::now() - started, std::chrono::milliseconds (500));
}

TEST_F (LearnPanelTest, TheLearnButtonAsksForOneOrMoreMidiFiles)
{
    int flagsAsked = 0;
    // Stands in for the file dialog: it notes the flags and leaves its last argument, the
    // callback, alone, so the editor is never told of a chosen file.
    editor->setChooserLauncher ([&flagsAsked] (juce::FileChooser&, int flags, auto) { flagsAsked = flags; });
    editor->getLearnButton().onClick();
    EXPECT_NE (flagsAsked & juce::FileBrowserComponent::canSelectMultipleItems, 0);
    EXPECT_NE (flagsAsked & juce::FileBrowserComponent::openMode, 0);
    EXPECT_EQ (editor->getLearnPanel(), nullptr) << "nothing chosen, nothing learned";
}

TEST_F (LearnPanelTest, DroppedRecordingsAskWhichDrumsTheyHoldAndLearnWhatTheToolLearns)
{
    namespace drums = halvestra::test::drums;
    const auto kit = drums::loadKit();
    ASSERT_FALSE (kit.empty()) << "cannot read the kit in " << drums::kitFolder().getFullPathName();
    // One rate serves for playing, rendering and writing, so all the stems share a time base.
    const auto rate = kit.at (drums::kick).sampleRate;
    const std::map<int, GuiParams> curves { { drums::kick, breakpointCurve (60, 20, 100, 5, 127, 12) },
                                            { drums::snare, breakpointCurve (30, -12, 80, 0, 120, 15) },
                                            { drums::hat, breakpointCurve (0, 8, 64, -6, 100, 12) } };
    const auto played = drums::playGroove (curves, 120.0, 0.5, 8, rate, 7);
    const auto stems = drums::renderStems (kit, played, 18.0, 0.03, 3.0e-4, 9);
    juce::StringArray files;

    // A map runs in the order of its keys, so the files are added as kick, snare and hat. The
    // fields note0, note1 and note2 checked below follow that order.
    for (const auto& [note, name] : std::map<int, const char*> { { drums::kick, "kick.wav" },
                                                                 { drums::snare, "snare.wav" },
                                                                 { drums::hat, "hat.wav" } })
    {
        ASSERT_TRUE (drums::writeWav (folder.getChildFile (name), stems.at (note), rate));
        files.add (path (name));
    }

    // Cancelled, nothing is learned.
    drop (files);
    ASSERT_NE (editor->getRecordingsQuestion(), nullptr);
    editor->getRecordingsQuestion()->getWindow().exitModalState (0);
    // The cancelled question is also handled through the message loop; without pumping, the check
    // below would pass before anything could have happened.
    pumpMessages (100);
    EXPECT_EQ (editor->getLearnPanel(), nullptr);

    // A note that is none says so, with nothing to apply.
    drop (files);
    auto* question = editor->getRecordingsQuestion();
    ASSERT_NE (question, nullptr);
    // The word is no note number. The question still closes, and it is the panel that reports the
    // mistake.
    question->getWindow().getTextEditor ("note0")->setText ("kick");
    question->getWindow().exitModalState (1);
    pumpMessagesUntil ([this] { return editor->getLearnPanel() != nullptr; });
    EXPECT_TRUE (learned().getMessages().contains ("which drums does kick.wav hold?"));
    EXPECT_FALSE (learned().canApply());

    // The notes guessed from the names, the tempo the host last played at (none yet: 120), and
    // where bar 1 starts, as the tool is told it.
    drop (files);
    question = editor->getRecordingsQuestion();
    ASSERT_NE (question, nullptr);
    auto& window = question->getWindow();
    EXPECT_EQ (window.getTextEditorContents ("note0"), "36");
    EXPECT_EQ (window.getTextEditorContents ("note1"), "38");
    EXPECT_EQ (window.getTextEditorContents ("note2"), "42");
    EXPECT_EQ (window.getTextEditorContents ("tempo"), "120");
    window.getTextEditor ("start")->setText ("0.5");
    window.exitModalState (1);
    // A fixed time, not a wait for a panel to exist: the one from the bad note above was not
    // cancelled and could end such a wait at once.
    pumpMessages (100);
    auto& panel = learned();
    EXPECT_TRUE (panel.getReport().contains ("kick.wav (note 36): ")) << panel.getReport();
    ASSERT_TRUE (panel.canApply()) << panel.getMessages();

    // The same files, notes, tempo and start as given in the window, so any difference in the
    // values below would lie between panel and tool.
    ASSERT_EQ (runTool ({ "learn", path ("kick.wav") + "=36", path ("snare.wav") + "=38", path ("hat.wav") + "=42",
                          "--tempo", "120", "--start", "0.5", "-o", path ("feel.preset") })
                   .exitCode,
               0);
    HalvestraAudioProcessor fromTool;
    juce::MemoryBlock preset;
    ASSERT_TRUE (folder.getChildFile ("feel.preset").loadFileAsData (preset));
    fromTool.setStateInformation (preset.getData(), (int) preset.getSize());

    child<juce::TextButton> (panel, "learnApply").onClick();
    EXPECT_EQ (allValues (processor), allValues (fromTool));
}
