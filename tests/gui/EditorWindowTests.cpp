// The editor window: tool bar, paging, selectors, and how its rows follow the host.

#include "EditorTestSupport.h"
#include "ProcessorProbe.h"
#include "TestSupport.h"
#include "gui/Fonts.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

using namespace halvestra::test;

namespace
{
    /** Leaves an entry in the bottom row that nothing has committed yet; showing the page
        afresh commits it, so whether it is still pending tells whether the page was redone. */
    void typeWithoutCommitting (HalvestraAudioProcessorEditor& editor)
    {
        // One more than the value shown, so the text differs from what is committed and counts as
        // a pending entry. The false keeps the text editor from sending a change message.
        auto& field = editor.getNoteEditors()[0]->getField (HD);
        field.setText (juce::String (field.getText().getIntValue() + 1), false);
    }

    // Means something only after typeWithoutCommitting: a field nobody typed into has no pending
    // entry either, and would read as shown afresh.
    bool pageWasShownAfresh (HalvestraAudioProcessorEditor& editor)
    {
        return ! editor.getNoteEditors()[0]->getField (HD).hasPendingEntry();
    }

    // Looks through the editor's direct children by component name. The result is null when none
    // has the name or the one found is no combo box, so callers assert on it before use.
    juce::ComboBox* findSelector (HalvestraAudioProcessorEditor& editor, const juce::String& name)
    {
        for (auto* child : editor.getChildren())
            if (child->getName() == name)
                return dynamic_cast<juce::ComboBox*> (child);

        return nullptr;
    }
}

//==============================================================================
TEST (EditorWindow, OpensOnOctaveThreeWithTheLowestNoteAtTheBottom)
{
    HalvestraAudioProcessor processor;
    // The editor comes back as the base class and belongs to the caller, so the smart pointer owns
    // it while the cast pointer is just a view of it.
    std::unique_ptr<juce::AudioProcessorEditor> base (processor.createEditorIfNeeded());
    auto* editor = dynamic_cast<HalvestraAudioProcessorEditor*> (base.get());
    ASSERT_NE (editor, nullptr);

    EXPECT_EQ (editor->getWidth(), 720);
    EXPECT_EQ (editor->getHeight(), 540);
    EXPECT_EQ (editor->getCurrentOctave(), 3);

    const auto& rows = editor->getNoteEditors();
    ASSERT_EQ (rows.size(), 12);

    for (int i = 0; i < 12; ++i)
    {
        EXPECT_EQ (rows[i]->getNoteNumber(), 36 + i);
        // Rows are 40 high at a distance of 41, counted upwards: row 0 covers 500 to 539, the
        // window's last line, and row 11 starts at 500 - 451 = 49.
        EXPECT_EQ (rows[i]->getBounds(), juce::Rectangle<int> (0, 500 - 41 * i, 720, 40));
    }

    EXPECT_EQ (pixelAt (*editor, 300, 45), juce::Colours::darkgrey);
    // createEditorIfNeeded made this the processor's active editor, so the processor has to be
    // told before the smart pointer deletes it at the end of the scope.
    processor.editorBeingDeleted (editor);
}

TEST (EditorWindow, ToolBarHasItsButtonsSelectorsAndTitle)
{
    HalvestraAudioProcessor processor;
    HalvestraAudioProcessorEditor editor (processor);

    const std::tuple<const char*, juce::Rectangle<int>> expected[] = {
        { "+", { 10, 10, 30, 30 } },
        { "-", { 50, 10, 30, 30 } },
        { "save", { 170, 10, 40, 30 } },
        { "load", { 220, 10, 40, 30 } },
    };

    for (const auto& [text, bounds] : expected)
    {
        juce::TextButton* button = nullptr;

        // The buttons are found by their text among the window's children, so a renamed button
        // fails as a missing one.
        for (auto* child : editor.getChildren())
            if (auto* b = dynamic_cast<juce::TextButton*> (child); b != nullptr && b->getButtonText() == text)
                button = b;

        ASSERT_NE (button, nullptr) << text;
        EXPECT_EQ (button->getBounds(), bounds) << text;
        EXPECT_EQ (button->findColour (juce::TextButton::buttonColourId), juce::Colours::whitesmoke);
        EXPECT_EQ (button->findColour (juce::TextButton::textColourOffId), juce::Colours::darkgrey);
    }

    juce::ComboBox* selectors[2] = {};
    juce::Label* title = nullptr;

    for (auto* child : editor.getChildren())
    {
        if (child->getName() == "velocityScaleSelector")
            selectors[0] = dynamic_cast<juce::ComboBox*> (child);
        if (child->getName() == "c1ModeSelector")
            selectors[1] = dynamic_cast<juce::ComboBox*> (child);
        if (auto* label = dynamic_cast<juce::Label*> (child);
            label != nullptr && label->getText() == ":::: Halvestra ::::")
            title = label;
    }

    ASSERT_NE (selectors[0], nullptr);
    ASSERT_NE (selectors[1], nullptr);
    ASSERT_NE (title, nullptr);
    EXPECT_EQ (selectors[0]->getBounds(), juce::Rectangle<int> (90, 10, 30, 30));
    EXPECT_EQ (selectors[1]->getBounds(), juce::Rectangle<int> (130, 10, 30, 30));
    // Compares addresses: the selector must use the shared look-and-feel object itself, not an
    // equal one.
    EXPECT_EQ (&selectors[0]->getLookAndFeel(), &HalvestraAudioProcessorEditor::customLookAndFeel);
    EXPECT_EQ (selectors[0]->getItemText (0), "velocity scale 127");
    EXPECT_EQ (selectors[1]->getItemText (1), "C1 mode ON");
    // The title takes the rest of the bar, from the right edge of "load" at 220 + 40 = 260 to the
    // window's edge at 260 + 460 = 720.
    EXPECT_EQ (title->getBounds(), juce::Rectangle<int> (260, 10, 460, 30));
    EXPECT_EQ (title->findColour (juce::Label::textColourId), juce::Colours::whitesmoke);
    EXPECT_FLOAT_EQ (title->getFont().getHeight(), 14.0f);
    EXPECT_FLOAT_EQ (title->getFont().getExtraKerningFactor(), 0.2f);
    EXPECT_TRUE (title->getJustificationType() == juce::Justification::centred);
}

TEST (EditorWindow, PagesOctavesWithinZeroToTen)
{
    HalvestraAudioProcessor processor;
    HalvestraAudioProcessorEditor editor (processor);

    // Six steps from the opening octave 3 lead to octave 9, whose lowest note is 9 * 12 = 108.
    for (int i = 0; i < 6; ++i)
        editor.octaveUpButtonClicked();

    EXPECT_EQ (editor.getCurrentOctave(), 9);
    EXPECT_EQ (editor.getNoteEditors()[0]->getNoteNumber(), 108);

    // Octave 10 would run from 120 to 131, past the last MIDI note. The page is held back to end
    // at 127, so it starts at 127 - 11 = 116.
    editor.octaveUpButtonClicked();
    EXPECT_EQ (editor.getNoteEditors()[0]->getNoteNumber(), 116);
    EXPECT_EQ (editor.getNoteEditors()[11]->getNoteNumber(), 127);

    // At the upper limit neither the octave nor the notes change, so the entry left pending is
    // what can show that the page was redone.
    typeWithoutCommitting (editor);
    editor.octaveUpButtonClicked();
    EXPECT_EQ (editor.getCurrentOctave(), 10);
    EXPECT_EQ (editor.getNoteEditors()[0]->getNoteNumber(), 116);
    EXPECT_TRUE (pageWasShownAfresh (editor)) << "the page is rebuilt";

    editor.octaveDownButtonClicked();
    EXPECT_EQ (editor.getNoteEditors()[0]->getNoteNumber(), 108);

    // Nine of the twelve clicks lead from octave 9 to 0; the other three press against the lower
    // limit.
    for (int i = 0; i < 12; ++i)
        editor.octaveDownButtonClicked();

    EXPECT_EQ (editor.getCurrentOctave(), 0);
    EXPECT_EQ (editor.getNoteEditors()[0]->getNoteNumber(), 0);
    // Counts the window's children rather than the editor's own list, which would hold twelve rows
    // even if old ones were still attached to the window.
    int rowsInWindow = 0;

    for (auto* child : editor.getChildren())
        rowsInWindow += dynamic_cast<NoteEditorComponent*> (child) != nullptr ? 1 : 0;

    EXPECT_EQ (rowsInWindow, 12) << "old rows are gone from the window";

    // A second editor on the same processor opens on octave 3 although the first stands at 0: the
    // page is not carried over.
    HalvestraAudioProcessorEditor reopened (processor);
    EXPECT_EQ (reopened.getCurrentOctave(), 3);
}

TEST (EditorWindow, SelectorsMapTwoItemsOntoThreeChoices)
{
    HalvestraAudioProcessor processor;
    HalvestraAudioProcessorEditor editor (processor);
    auto* scale = findSelector (editor, "velocityScaleSelector");

    ASSERT_NE (scale, nullptr);
    auto* choice = dynamic_cast<juce::AudioParameterChoice*> (
        processor.getParameterTree().getParameter ("velocityScaleChoice"));

    // The parameter starts at index 1. Indices 0 and 1 both show the first item and index 2 shows
    // the second; in the other direction, the first item writes 0 and the second writes 2.
    EXPECT_EQ (choice->getIndex(), 1);
    EXPECT_EQ (scale->getSelectedId(), 1) << "index 1 shows the first item";

    typeWithoutCommitting (editor);
    scale->setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (choice->getIndex(), 2);
    EXPECT_TRUE (pageWasShownAfresh (editor));
    // The same velocity in the other scale: 127 * 100 / 127 = 100.
    EXPECT_EQ (editor.getNoteEditors()[0]->getField (HV).getText(), "100");

    scale->setSelectedId (1, juce::sendNotificationSync);
    EXPECT_EQ (choice->getIndex(), 0);
    EXPECT_EQ (editor.getNoteEditors()[0]->getField (HV).getText(), "127");

    typeWithoutCommitting (editor);
    // The item is already selected, so the combo box sends no change even though a notification is
    // asked for, and the typed entry stays pending.
    scale->setSelectedId (1, juce::sendNotificationSync);
    EXPECT_EQ (choice->getIndex(), 0);
    EXPECT_FALSE (pageWasShownAfresh (editor)) << "picking the shown item rebuilds nothing";
}

TEST (EditorWindow, FollowsTheHostsC1ModeChanges)
{
    HalvestraAudioProcessor processor;
    HalvestraAudioProcessorEditor editor (processor);
    auto* c1 = findSelector (editor, "c1ModeSelector");

    ASSERT_NE (c1, nullptr);
    EXPECT_EQ (c1->getText(), "C1 mode OFF");

    typeWithoutCommitting (editor);
    // No messages are pumped between the change and the checks, so the editor has to follow within
    // the call itself.
    setParameter (processor, "c1ModeChoice", 2);
    EXPECT_EQ (c1->getText(), "C1 mode ON");
    EXPECT_TRUE (pageWasShownAfresh (editor));

    setParameter (processor, "c1ModeChoice", 0);
    EXPECT_EQ (c1->getText(), "C1 mode OFF");

    // The host's change of velocity scale reaches the rows in the new scale at once.
    setParameter (processor, "velocityScaleChoice", 2);
    EXPECT_EQ (editor.getNoteEditors()[0]->getField (HV).getText(), "100");
    // Index 1 must read as OFF too, just as index 0 did above.
    setParameter (processor, "c1ModeChoice", 1);
    EXPECT_EQ (c1->getText(), "C1 mode OFF");
}

TEST (EditorWindow, EntriesTypedIntoRowsThatGoAreCommitted)
{
    using Editor = std::unique_ptr<HalvestraAudioProcessorEditor>;

    struct Case
    {
        const char* what;
        // The action gets the owning pointer itself, so that the last case can destroy the editor.
        std::function<void (HalvestraAudioProcessor&, Editor&)> action;
    };

    const Case cases[] = {
        { "a page change", [] (auto&, Editor& editor) { editor->octaveUpButtonClicked(); } },
        { "the host turning C1 mode on",
          [] (auto& processor, Editor&) { setParameter (processor, "c1ModeChoice", 2); } },
        { "the host changing velocity scale",
          [] (auto& processor, Editor&) { setParameter (processor, "velocityScaleChoice", 2); } },
        { "closing the window", [] (auto&, Editor& editor) { editor.reset(); } },
    };

    for (const auto& c : cases)
    {
        // Each case starts from a new processor, or values committed by one case could satisfy the
        // checks of the next.
        HalvestraAudioProcessor processor;
        auto editor = std::make_unique<HalvestraAudioProcessorEditor> (processor);
        auto& row = *editor->getNoteEditors()[0];
        row.getField (HD).setText ("21", false);
        row.getField (CV).setText ("64", false); // typed in the scale the row shows: 127
        row.getField (GAIN).setText ("999", false);

        // The row may be gone after this, so the checks below read the processor and no longer
        // touch the row.
        c.action (processor, editor);

        EXPECT_EQ (ProcessorProbe::getParamValue (processor, "note36_highD"), 21) << c.what;
        // The entry must be read in the scale it was typed in. Taken as a value on the scale of
        // 100 after the switch, 64 would become 64 * 127 / 100, about 81.
        EXPECT_EQ (ProcessorProbe::getParamValue (processor, "note36_centerV"), 64) << c.what;
        EXPECT_EQ (ProcessorProbe::getParamValue (processor, "note36_delayGain"), 100)
            << c.what << ": a rejected entry changes nothing";
    }
}

TEST (EditorWindow, ShowsWhatTheHostChangesWithinAFractionOfASecond)
{
    HalvestraAudioProcessor processor;
    HalvestraAudioProcessorEditor editor (processor);
    auto& field = editor.getNoteEditors()[4]->getField (HD); // note 40

    pumpMessages (100);
    // The change comes from a thread that is not the message thread, as a host's may. Joining it
    // first means the clock below measures just the editor's own delay.
    std::thread host ([&] { setParameter (processor, "note40_highD", 44); });
    host.join();

    const auto start = juce::Time::getMillisecondCounterHiRes();
    // The wait is longer than the limit checked below, so an update that comes late fails for its
    // time and not for a missing text.
    pumpMessagesUntil ([&] { return field.getText() == "44"; }, 2000);

    EXPECT_EQ (field.getText(), "44");
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 500.0);
}
