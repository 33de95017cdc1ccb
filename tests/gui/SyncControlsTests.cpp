// The tool bar's sync controls: what they write into the plug-in, and what they show of it.

#include "EditorTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace halvestra::test;

namespace
{
    // Each test builds its own processor and editor, in member order because the editor needs the
    // processor and the references point into the editor's controls. The tests call the controls'
    // handlers directly and compare processor.getSync() with the fields. Changes made on the
    // processor's side are shown by an explicit refresh(), so no message loop has to run.
    struct EditorSync : public ::testing::Test
    {
        HalvestraAudioProcessor processor;
        HalvestraAudioProcessorEditor editor { processor };
        SyncControls& controls = editor.getSyncControls();
        juce::TextButton& toggle = child<juce::TextButton> (controls, "syncToggle");
        juce::TextEditor& headroom = child<juce::TextEditor> (controls, "headroomField");
    };
}

TEST_F (EditorSync, ToggleSwitchesSyncAndTheFieldSetsAHeadroomInItsRange)
{
    EXPECT_EQ (toggle.getButtonText(), "sync");
    EXPECT_FALSE (toggle.getToggleState());
    EXPECT_EQ (headroom.getText(), "100 ms");
    EXPECT_TRUE (toggle.getTooltip().isNotEmpty());
    EXPECT_TRUE (headroom.getTooltip().isNotEmpty());

    // dontSendNotification changes the state without running the handler, so onClick() runs
    // exactly once, by hand.
    toggle.setToggleState (true, juce::dontSendNotification);
    toggle.onClick();
    EXPECT_EQ (processor.getSync(), (halvestra::SyncSettings { true, 100 }));

    // Spaces around the number and the unit are accepted, 5000 is cut to the maximum of 900, and
    // text that is not one number, such as "12 3", gives 0.
    const std::tuple<const char*, int> entries[] = {
        { "250", 250 }, { " 40 ms", 40 }, { "5000", 900 }, { "0", 0 }, { "abc", 0 }, { "", 0 }, { "12 3", 0 },
    };

    for (const auto& [entry, expected] : entries)
    {
        headroom.setText (entry, false);
        controls.commitHeadroom();
        EXPECT_EQ (processor.getSync().headroomMs, expected) << entry;
        EXPECT_EQ (headroom.getText(), juce::String (expected) + " ms") << entry;
    }

    toggle.setToggleState (false, juce::dontSendNotification);
    toggle.onClick();
    // The last entry left the headroom at 0, and switching sync off keeps it.
    EXPECT_EQ (processor.getSync(), (halvestra::SyncSettings { false, 0 }));
}

TEST_F (EditorSync, ShowWhatTheHostLoaded)
{
    HalvestraAudioProcessor other;
    // 320 differs from the initial 100, so an unrefreshed field would fail.
    other.setSync ({ true, 320 });
    juce::MemoryBlock state;
    other.getStateInformation (state);

    processor.setStateInformation (state.getData(), (int) state.getSize());
    controls.refresh();

    EXPECT_TRUE (toggle.getToggleState());
    EXPECT_EQ (headroom.getText(), "320 ms");
}

TEST_F (EditorSync, WarnWhileANoteCanReachPastTheHeadroom)
{
    // Note 38 leaves 120 ms early at any velocity: 20 ms more than the headroom gives.
    setNoteParameters (processor, 38, record().randomBetween (-120, -120));

    controls.refresh();
    EXPECT_EQ (controls.getWarning(), "") << "sync is off";

    processor.setSync ({ true, 100 });
    controls.refresh();
    EXPECT_EQ (controls.getWarning(), "note 38 can reach 20 ms past the headroom");

    // The boundary: 120 ms early against 120 ms of headroom leaves nothing past it.
    processor.setSync ({ true, 120 });
    controls.refresh();
    EXPECT_EQ (controls.getWarning(), "");

    // In C1 mode only note 36's settings are in play.
    processor.setSync ({ true, 100 });
    setParameter (processor, halvestra::c1ModeChoiceId, halvestra::choiceIndexOn);
    controls.refresh();
    EXPECT_EQ (controls.getWarning(), "");

    // The 200 % gain doubles 150 ms to 300 ms early, which is 200 ms past the headroom of 100.
    setNoteParameters (processor, 36, record().low (1, -150).center (64, -150).high (127, -150).gain (200));
    controls.refresh();
    EXPECT_EQ (controls.getWarning(), "note 36 can reach 200 ms past the headroom");
}
