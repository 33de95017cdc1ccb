// Preset files, on real files below a temporary home folder (never the user's own).

#include "ProcessorProbe.h"
#include "TestSupport.h"
#include "gui/PluginEditor.h"
#include "gui/PresetFiles.h"
#include "plugin/PluginProcessor.h"
#include "plugin/StateBlob.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <utility>

using namespace halvestra::test;

namespace
{
    // Gives each test an empty home folder of its own by redirecting the HOME variable of the
    // process, and puts the old value back afterwards. Tests that share a process must not run in
    // parallel, since the variable is shared too.
    class Presets : public ::testing::Test
    {
    protected:
        // Provides only an unused name; SetUp creates the folder. It has to be declared before
        // home, which is initialised from it.
        juce::TemporaryFile homeName;
        juce::File home = homeName.getFile();
        // Read while the fixture is constructed, which is before SetUp overwrites the variable.
        juce::String previousHome = juce::SystemStats::getEnvironmentVariable ("HOME", {});

        void SetUp() override
        {
            ASSERT_TRUE (home.createDirectory());
            setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
            // If the preset folder did not follow HOME, this fatal failure in SetUp would keep the
            // test body from running and from touching the user's own presets.
            ASSERT_TRUE (HalvestraAudioProcessorEditor::getPresetFolder().isAChildOf (home));
        }

        void TearDown() override
        {
            setenv ("HOME", previousHome.toRawUTF8(), 1);
            home.deleteRecursively();
        }

        // Finds a button by its exact text. It throws when there is none, because the callers use
        // the reference at once. The editor owns the button, so the reference is valid only as
        // long as the editor.
        static juce::TextButton& button (HalvestraAudioProcessorEditor& editor, const juce::String& text)
        {
            for (auto* child : editor.getChildren())
                if (auto* b = dynamic_cast<juce::TextButton*> (child); b != nullptr && b->getButtonText() == text)
                    return *b;

            throw std::runtime_error ("no button " + text.toStdString());
        }

        // Returns the state as a host would receive it, which is the reference the preset files
        // are compared with.
        static juce::MemoryBlock stateOf (HalvestraAudioProcessor& processor)
        {
            juce::MemoryBlock state;
            processor.getStateInformation (state);
            return state;
        }
    };
}

TEST_F (Presets, SaveCreatesThePresetFolderAndLoadDoesNot)
{
    const auto folder = HalvestraAudioProcessorEditor::getPresetFolder();
    EXPECT_EQ (folder, home.getChildFile (".config/Halvestra/Presets"));

    HalvestraAudioProcessor processor;
    HalvestraAudioProcessorEditor editor (processor);

    // The dialogs stay unshown; the stand-in records how each would be opened.
    std::vector<int> launchedFlags;
    std::function<void (const juce::FileChooser&)> lastCallback;
    juce::FileChooser* lastChooser = nullptr;
    // Replaces the step that opens a dialog. The callback is kept instead of being run, so the
    // test decides when the dialog "closes".
    editor.setChooserLauncher (
        [&] (juce::FileChooser& chooser, int flags, std::function<void (const juce::FileChooser&)> callback)
        {
            launchedFlags.push_back (flags);
            lastChooser = &chooser;
            lastCallback = std::move (callback);
        });

    // Load has to be clicked before save: once save has created the folder, it could no longer be
    // seen that load does not.
    button (editor, "load").onClick();
    EXPECT_FALSE (folder.exists());

    button (editor, "save").onClick();
    EXPECT_TRUE (folder.isDirectory());
    // Open with files; save with files, asking before an existing preset is replaced.
    EXPECT_EQ (launchedFlags, (std::vector<int> { 5, 6 | juce::FileBrowserComponent::warnAboutOverwriting }));

    // A dialog closed without a choice: nothing is written.
    lastCallback (*lastChooser);
    // The callback just run came from the save click, as the second launch replaced the one kept
    // from load. The chooser was never shown and so holds no result.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
    EXPECT_EQ (editor.getPresetMessage(), "");
}

TEST_F (Presets, ASavedPresetRestoresEveryValueAndTheRowsShowItAtOnce)
{
    // The fixed seed gives the same values in each run, so a failure can be repeated.
    juce::Random random (5);
    HalvestraAudioProcessor source;

    halvestra::test::randomiseAllParameters (source, random);

    // Set after the randomising, which would otherwise overwrite these known values.
    setParameter (source, "note40_highD", -77);
    setParameter (source, "velocityScaleChoice", 1);

    const auto file = home.getChildFile ("groove feel.preset");

    {
        HalvestraAudioProcessorEditor editor (source);
        editor.presetChosenForSave (file);
        EXPECT_EQ (editor.getPresetMessage(), "");
    }

    juce::MemoryBlock written;
    ASSERT_TRUE (file.loadFileAsData (written));
    EXPECT_EQ (written, stateOf (source)) << "a preset is the state blob, byte for byte";

    HalvestraAudioProcessor target;
    // Prepared before the load, so the preset has to reach a processor that is already set up for
    // playing.
    target.prepareToPlay (44100.0, 512);
    HalvestraAudioProcessorEditor editor (target);
    editor.presetChosenForLoad (file);

    EXPECT_EQ (allValues (target), allValues (source));
    EXPECT_EQ (settingsForNextBlock (target, 40).highD, -77);
    // Page 3 starts at note 3 * 12 = 36, so the row at index 4 is note 40, and field 1 is its high
    // delay.
    EXPECT_EQ (editor.getNoteEditors()[4]->getField (1).getText(), "-77") << "row of note 40 on page 3";
    EXPECT_EQ (editor.getPresetMessage(), "");
}

TEST_F (Presets, SavingOverAnExistingFileReplacesItCompletely)
{
    const auto file = home.getChildFile ("old.preset");
    // If a save only wrote over the start of the old file, any junk beyond the new state would
    // remain and the comparison below would fail.
    juce::MemoryBlock junk (200000);
    junk.fillWith (0x5a);
    ASSERT_TRUE (file.replaceWithData (junk.getData(), junk.getSize()));

    HalvestraAudioProcessor processor;
    HalvestraAudioProcessorEditor editor (processor);
    editor.presetChosenForSave (file);

    juce::MemoryBlock written;
    ASSERT_TRUE (file.loadFileAsData (written));
    EXPECT_EQ (written, stateOf (processor));
    EXPECT_EQ (home.findChildFiles (juce::File::findFiles, false).size(), 1) << "no temporary file left behind";
}

TEST_F (Presets, AFileThatIsNoPresetChangesNothingAndSaysSo)
{
    HalvestraAudioProcessor source;
    const auto state = stateOf (source);
    // The XML text lies between 8 leading bytes and 1 trailing byte, hence the offset of 8 and the
    // length of size minus 9.
    const std::string text (static_cast<const char*> (state.getData()) + 8, state.getSize() - 9);

    // Puts foreign XML into a correct envelope with the expected declaration, so that a refusal
    // has to come from the content and not from the framing.
    const auto wrapped = [] (const std::string& xml)
    {
        juce::MemoryBlock blob;
        halvestra::stateBlob::wrap (std::string (halvestra::stateBlob::declaration) + " " + xml, blob);
        return blob;
    };

    // Cut where an element ends and closed again: valid XML, without the later parameters.
    auto cutShort = text.substr (0, text.find ("<PARAM id=\"note60_"));
    cutShort += "</params>";
    juce::MemoryBlock cutShortBlob;
    halvestra::stateBlob::wrap (cutShort, cutShortBlob);

    // The cases fail at different depths: bytes that are no blob, a blob cut in half, and
    // well-formed XML with the wrong root, the wrong parameters or none. The right root name alone
    // must not be enough.
    const std::pair<const char*, juce::MemoryBlock> files[] = {
        { "x.preset", juce::MemoryBlock ("not a preset at all", 19) },
        { "empty.preset", {} },
        { "truncated.preset", juce::MemoryBlock (state.getData(), state.getSize() / 2) },
        { "cut short.preset", cutShortBlob },
        { "another plug-in.preset", wrapped ("<PARAMETERS><PARAM id=\"gain\" value=\"0.5\"/></PARAMETERS>") },
        { "another plug-in, same root.preset", wrapped ("<params><PARAM id=\"gain\" value=\"0.5\"/></params>") },
        { "bare root.preset", wrapped ("<params/>") },
        { "modes only.preset", wrapped ("<params><SYNC on=\"1\" headroomMs=\"300\"/></params>") },
    };

    for (const auto& [name, contents] : files)
    {
        const auto file = home.getChildFile (name);
        // An empty file needs create(), because replaceWithData deletes the file when it is given
        // zero bytes.
        ASSERT_TRUE (contents.isEmpty() ? file.create().wasOk()
                                        : file.replaceWithData (contents.getData(), contents.getSize()));

        HalvestraAudioProcessor processor;
        // These values and modes differ from the defaults, so a load that reset the processor
        // before refusing the file would be noticed too.
        setParameter (processor, "note36_centerD", 12);
        processor.setSync ({ true, 60 });
        processor.setRepeat ({ true, 99 });
        processor.prepareToPlay (44100.0, 512);
        const auto before = allValues (processor);

        HalvestraAudioProcessorEditor editor (processor);
        editor.presetChosenForLoad (file);

        EXPECT_EQ (allValues (processor), before) << name;
        // Checked apart from the parameters, since a refused file must not reach the settings used
        // by the next audio block either.
        EXPECT_EQ (settingsForNextBlock (processor, 36).centerD, 12) << name;
        EXPECT_EQ (processor.getSync(), (halvestra::SyncSettings { true, 60 })) << name;
        EXPECT_EQ (processor.getRepeat(), (halvestra::RepeatSettings { true, 99 })) << name;
        EXPECT_EQ (editor.getPresetMessage(), juce::String (name) + " is not a Halvestra preset");
    }
}

TEST_F (Presets, EveryStateThePluginWritesLoads)
{
    struct Case
    {
        const char* what;
        // Brings the source processor into the state to be saved, starting from a new one with its
        // defaults.
        std::function<void (HalvestraAudioProcessor&)> prepare;
    };

    const Case cases[] = {
        { "modes off, as before sync and repeat", [] (HalvestraAudioProcessor&) {} },
        { "sync and repeat on",
          [] (HalvestraAudioProcessor& p)
          {
              p.setSync ({ true, 250 });
              p.setRepeat ({ true, 7 });
          } },
        { "kept from a state outside the canonical form",
          [] (HalvestraAudioProcessor& p)
          {
              // This state holds an unknown parameter and a value spelled "3.0". Whatever the
              // plug-in writes after taking it in must still be accepted as a preset.
              juce::MemoryBlock blob;
              halvestra::stateBlob::wrap ("<params><PARAM id=\"fromTheFuture\" value=\"1\"/>"
                                          "<PARAM id=\"note2_lowD\" value=\"3.0\"/></params>",
                                          blob);
              p.setStateInformation (blob.getData(), (int) blob.getSize());
          } },
    };

    for (const auto& c : cases)
    {
        HalvestraAudioProcessor source;
        c.prepare (source);
        // Changed after prepare, so in the last case the file has to carry an edit made on top of
        // the state taken in.
        setParameter (source, "note36_centerD", -20);
        const auto file = home.getChildFile ("written.preset");
        ASSERT_TRUE (halvestra::presets::writePreset (file, stateOf (source)));

        HalvestraAudioProcessor target;
        // Sync starts switched on in the target, so the case with the modes off passes only if
        // loading turns it off and does not merely leave it alone.
        target.setSync ({ true, 60 });
        HalvestraAudioProcessorEditor editor (target);
        editor.presetChosenForLoad (file);

        EXPECT_EQ (editor.getPresetMessage(), "") << c.what;
        EXPECT_EQ (allValues (target), allValues (source)) << c.what;
        EXPECT_EQ (target.getSync(), source.getSync()) << c.what;
        EXPECT_EQ (target.getRepeat(), source.getRepeat()) << c.what;
        // Comparing the bytes goes further than the values and modes above: it also covers
        // anything else that the state carries.
        EXPECT_EQ (stateOf (target), stateOf (source)) << c.what;
    }
}

TEST_F (Presets, AFileThatCannotBeReadSaysSo)
{
    // Permissions do not stop root, who runs CI; a file whose size the system misreports
    // (a link to a /proc file, which stats as empty) cannot be read whole by anyone.
    const auto unreadable = home.getChildFile ("unreadable.preset");
    // The link is created at the argument and points to the /proc file; false means that an
    // existing file would not be overwritten.
    ASSERT_TRUE (juce::File ("/proc/self/status").createSymbolicLink (unreadable, false));
    // Rules out a missing file as the reason for the message checked below.
    ASSERT_TRUE (unreadable.existsAsFile());

    HalvestraAudioProcessor processor;
    setParameter (processor, "note36_centerD", 12);
    const auto before = allValues (processor);
    HalvestraAudioProcessorEditor editor (processor);
    editor.presetChosenForLoad (unreadable);

    EXPECT_EQ (allValues (processor), before);
    // A failed read has its own message, distinct from the one for a file that was read but is no
    // preset.
    EXPECT_EQ (editor.getPresetMessage(), "Could not read unreadable.preset");
}

TEST_F (Presets, AnEntryTypedBeforeALoadIsCommittedAndThePresetThenApplies)
{
    // The entries are committed first, and the preset, which sets every parameter, has the last word.
    HalvestraAudioProcessor source;
    setParameter (source, "note37_lowD", -9);
    const auto file = home.getChildFile ("one.preset");
    ASSERT_TRUE (halvestra::presets::writePreset (file, stateOf (source)));

    HalvestraAudioProcessor processor;
    HalvestraAudioProcessorEditor editor (processor);
    editor.getNoteEditors()[0]->getField (1).setText ("21", false); // note 36's HD, focus not yet lost
    editor.getNoteEditors()[1]->getField (5).setText ("30", false); // note 37's LD, which the preset sets

    // In the opposite order the pending entries would win, leaving 21 in note 36 and 30 in note
    // 37.
    editor.presetChosenForLoad (file);

    // The preset holds the default 0 for note 36, and that replaces the 21 just committed: a
    // preset sets the parameters nobody changed as well.
    EXPECT_EQ (ProcessorProbe::getParamValue (processor, "note36_highD"), 0);
    EXPECT_EQ (ProcessorProbe::getParamValue (processor, "note37_lowD"), -9);
    EXPECT_EQ (editor.getNoteEditors()[0]->getField (1).getText(), "0");
    EXPECT_EQ (editor.getNoteEditors()[1]->getField (5).getText(), "-9");
}

TEST_F (Presets, AFailedSaveLeavesNoFileAndSaysSo)
{
    // A plain file in the place of the parent folder makes the save fail for root too, which
    // removing permissions would not.
    const auto notAFolder = home.getChildFile ("plain-file");
    ASSERT_TRUE (notAFolder.replaceWithText ("x"));
    const auto target = notAFolder.getChildFile ("cannot.preset");

    HalvestraAudioProcessor processor;
    HalvestraAudioProcessorEditor editor (processor);
    editor.presetChosenForSave (target);

    EXPECT_FALSE (target.exists());
    EXPECT_EQ (editor.getPresetMessage(), "Could not save cannot.preset");
    // The search goes through all of home and matches any name containing "cannot", so a temporary
    // file named after the target would be found as well.
    EXPECT_TRUE (home.findChildFiles (juce::File::findFiles, true, "*cannot*").isEmpty());
    // The file in the way must be neither replaced by a folder nor written to.
    EXPECT_EQ (notAFolder.loadFileAsString(), "x");

    editor.presetChosenForSave (home.getChildFile ("fine.preset"));
    EXPECT_EQ (editor.getPresetMessage(), "") << "the next action clears the message";
}

TEST_F (Presets, CancellingEitherDialogDoesNothing)
{
    HalvestraAudioProcessor processor;
    setParameter (processor, "note50_lowD", 9);
    HalvestraAudioProcessorEditor editor (processor);
    const auto before = allValues (processor);
    editor.getNoteEditors()[0]->getField (1).setText ("7", false); // a pending entry survives unless rows are redone

    // An empty File is what a chooser returns when it is cancelled.
    editor.presetChosenForSave (juce::File());
    editor.presetChosenForLoad (juce::File());
    editor.presetChosenForLoad (home); // a folder is no choice either

    EXPECT_EQ (allValues (processor), before);
    // A load that went ahead would have committed or replaced this entry, so its survival shows
    // that both calls returned early.
    EXPECT_TRUE (editor.getNoteEditors()[0]->getField (1).hasPendingEntry()) << "rows not redone";
    EXPECT_EQ (editor.getPresetMessage(), "");
    EXPECT_TRUE (home.findChildFiles (juce::File::findFiles, true, "*.preset").isEmpty());
    // A cancelled save must not leave an empty preset folder behind either.
    EXPECT_FALSE (HalvestraAudioProcessorEditor::getPresetFolder().exists());
}
