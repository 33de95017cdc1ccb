/*
 * Checks the editor against a live processor: what note rows show and commit, how the window pages
 * and follows the host, and what the look-and-feel draws. The tests mostly build a fresh
 * processor, put a single row or the whole editor on it, and then call the focus, button or
 * selector handlers directly. Results are read back as field texts, stored parameter values,
 * component bounds, pixels or the gestures a host heard. Much of what they expect rests on the
 * parameters' defaults, such as 127 for HV and 100 for CV and GAIN. The tests for timing and heap
 * use also turn the message loop.
 */
#include "gui/Fonts.h"
#include "gui/PluginEditor.h"
#include "gui/ValueConversions.h"
#include "PluginProcessor.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <thread>

#include <malloc.h>

using namespace halvestra::test;
using halvestra::editor::stringWidth;

namespace
{
    // The order is a contract: a value serves as the field's place in a row, as the offset among a
    // note's nine parameters and as the argument that makes a parameter ID. Moving one entry would
    // point the tests at other fields.
    enum Field { HV, HD, CV, CD, LV, LD, MAX, MIN, GAIN };

    /** What a host hears of each parameter: gesture begin ("<"), value changes ("=") and gesture end (">"). */
    struct HostListener final : public juce::AudioProcessorListener
    {
        // The listener registers itself here and leaves in its destructor, so it must be declared
        // after the processor in order to go first.
        explicit HostListener (juce::AudioProcessor& p) : processor (p)   { processor.addListener (this); }
        ~HostListener() override                                            { processor.removeListener (this); }

        // Events are appended as they arrive, so the text also shows their order: one complete
        // edit reads "<=>".
        std::map<int, juce::String> heard;

        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override     { heard[index] << "="; }
        void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { heard[index] << "<"; }
        void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override   { heard[index] << ">"; }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

        bool heardNothing() const
        {
            // Looking up an index with heard[index] adds an empty entry, so the texts are examined
            // and not just the map's size.
            for (const auto& entry : heard)
                if (entry.second.isNotEmpty())
                    return false;

            return true;
        }

        juce::AudioProcessor& processor;
    };

    int parameterIndex (int note, int field)
    {
        // Two parameters stand before the notes' nine each: GAIN of note 38 is at 2 + 342 + 8 =
        // 352.
        return 2 + note * 9 + field;
    }

    juce::StringArray shownTexts (NoteEditorComponent& row)
    {
        juce::StringArray texts;

        for (int i = 0; i < NoteEditorComponent::numFields; ++i)
            texts.add (row.getField (i).getText());

        return texts;
    }

    /** Leaves an entry in the bottom row that nothing has committed yet; showing the page
        afresh commits it, so whether it is still pending tells whether the page was redone. */
    void typeWithoutCommitting (HalvestraAudioProcessorEditor& editor)
    {
        auto& field = editor.getNoteEditors()[0]->getField (HD);
        // One more than the shown number is sure to differ from it, so the field holds a real
        // entry: a shown "0" becomes "1". The false keeps the field from sending a text change.
        field.setText (juce::String (field.getText().getIntValue() + 1), false);
    }

    bool pageWasShownAfresh (HalvestraAudioProcessorEditor& editor)
    {
        // The row is fetched anew, because showing the page again may have replaced the one that
        // was typed into.
        return ! editor.getNoteEditors()[0]->getField (HD).hasPendingEntry();
    }

    juce::ComboBox* findSelector (HalvestraAudioProcessorEditor& editor, const juce::String& name)
    {
        for (auto* child : editor.getChildren())
            if (child->getName() == name)
                return dynamic_cast<juce::ComboBox*> (child);

        // A child of that name that is no combo box gives nullptr as well, so callers assert on
        // the result before using it.
        return nullptr;
    }

    juce::Colour pixelAt (juce::Component& component, int x, int y)
    {
        // At a scale of 1 the image's pixels match the component's coordinates. Taking the
        // snapshot also paints the component, which the row colour test relies on.
        const auto image = component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);
        return image.getPixelAt (x, y);
    }
}

//==============================================================================
TEST (NoteRow, NamesNotesFromC_2ToG8)
{
    // Note 0 is C-2, so the octave is the note divided by 12, less 2: 60 gives 5 - 2 = 3, 59 gives
    // 4 - 2 = 2, and 127 gives 10 - 2 = 8 with 7 semitones left over, a G.
    const std::pair<int, const char*> names[] = { { 0, "C-2" }, { 12, "C-1" }, { 24, "C0" }, { 59, "B2" },
                                                  { 60, "C3" }, { 61, "C#3" }, { 127, "G8" } };

    for (const auto& [note, name] : names)
        EXPECT_EQ (NoteEditorComponent::getNoteName (note), name);
}

TEST (NoteRow, TooltipsNameWhatEachCaptionSets)
{
    EXPECT_EQ (NoteEditorComponent::getTooltipForLabel ("HV", 0), "High Velocity for note 0");
    EXPECT_EQ (NoteEditorComponent::getTooltipForLabel ("HV", 127), "High Velocity for note 127");
    EXPECT_EQ (NoteEditorComponent::getTooltipForLabel ("HD", 5), "High Delay time (-150~150 ms)");
    EXPECT_EQ (NoteEditorComponent::getTooltipForLabel ("GAIN", 5), "Delay Gain (0~300%)");
    // The lookup goes by the exact caption: the last caption, "%", has no tooltip, and neither has
    // a name in lower case.
    EXPECT_EQ (NoteEditorComponent::getTooltipForLabel ("%", 5), "");
    EXPECT_EQ (NoteEditorComponent::getTooltipForLabel ("hv", 5), "");

    HalvestraAudioProcessor processor;
    NoteEditorComponent row (60, processor);

    // There is one caption more than there are fields, and that tenth one is the only one expected
    // to have no tooltip.
    for (int i = 0; i < NoteEditorComponent::numCaptions; ++i)
        EXPECT_EQ (row.getCaption (i).getTooltip().isEmpty(), i == 9) << row.getCaption (i).getText();

    EXPECT_EQ (row.getCaption (0).getTooltip(), "High Velocity for note 60") << "its own row's note";
}

TEST (NoteRow, BlackKeyRowsAreDimgreyAndWhiteKeyRowsWhitesmoke)
{
    HalvestraAudioProcessor processor;

    // The notes are two neighbouring pairs, C3 with C#3 and A#3 with B3, so a pattern shifted by
    // one semitone would fail.
    for (const auto& [note, blackKey] : { std::pair { 60, false }, { 61, true }, { 70, true }, { 71, false } })
    {
        NoteEditorComponent row (note, processor);
        row.setBounds (0, 0, 720, 40);

        const auto background = blackKey ? juce::Colours::dimgrey : juce::Colours::whitesmoke;
        const auto text = blackKey ? juce::Colours::whitesmoke : juce::Colours::darkgrey;

        EXPECT_EQ (row.isBlackKeyRow(), blackKey);
        // The pixel at 2, 2 shows bare background, as the note label starts at x = 10. This check
        // must come before the text colours, which the row sets while it paints.
        EXPECT_EQ (pixelAt (row, 2, 2), background) << note;
        EXPECT_EQ (row.getNoteLabel().findColour (juce::Label::textColourId), text) << "set when painted";

        for (int i = 0; i < NoteEditorComponent::numCaptions; ++i)
            EXPECT_EQ (row.getCaption (i).findColour (juce::Label::textColourId), text);

        for (int i = 0; i < NoteEditorComponent::numFields; ++i)
            EXPECT_EQ (row.getField (i).findColour (juce::TextEditor::backgroundColourId), juce::Colours::darkgrey);
    }
}

TEST (NoteRow, LaysOutFromCaptionWidthsInTheLabelFont)
{
    HalvestraAudioProcessor processor;
    NoteEditorComponent row (60, processor);

    // One note label, nine fields and ten captions, in that order: the fields are children 1 to 9
    // and the captions start at child 10.
    ASSERT_EQ (row.getNumChildComponents(), 1 + 9 + 10);
    EXPECT_EQ (row.getChildComponent (0), &row.getNoteLabel());
    EXPECT_EQ (row.getChildComponent (1), &row.getField (0));
    EXPECT_EQ (row.getChildComponent (10), &row.getCaption (0));

    // The 24 pixel high parts are centred with whole-number division, (height - 24) / 2. Height 40
    // gives 8 and 20 gives -2, while 23 gives -1 / 2, which is cut to 0 and not taken down to -1.
    for (const auto& [height, top] : { std::pair { 40, 8 }, { 23, 0 }, { 20, -2 } })
    {
        row.setBounds (0, 0, 720, height);

        EXPECT_EQ (row.getNoteLabel().getBounds(), juce::Rectangle<int> (10, top, 60, 24));
        EXPECT_EQ (row.getCaption (0).getX(), 60) << "overlaps the note label by 10 pixels";

        for (int i = 0; i < NoteEditorComponent::numCaptions; ++i)
        {
            auto& caption = row.getCaption (i);
            // The text width is cut to whole pixels before the 10 pixels of padding are added;
            // rounding it instead could put every later part of the row one pixel off.
            const auto width = (int) stringWidth (caption.getFont(), caption.getText()) + 10;
            EXPECT_GT (width, 10) << "the caption font has a typeface";
            EXPECT_EQ (caption.getBounds(), juce::Rectangle<int> (caption.getX(), top, width, 24));

            // The last caption has no field after it.
            if (i < NoteEditorComponent::numFields)
            {
                EXPECT_EQ (row.getField (i).getBounds(), juce::Rectangle<int> (caption.getRight(), top, 40, 24));
            }

            if (i > 0)
            {
                // Each caption starts where the 40 pixel wide field before it ends, so one wrong
                // width moves everything to its right.
                EXPECT_EQ (caption.getX(), row.getField (i - 1).getX() + 40);
            }
        }
    }
}

TEST (NoteRow, ShowsStoredValuesInTheVelocityScale)
{
    HalvestraAudioProcessor processor;

    {
        NoteEditorComponent row (38, processor);
        EXPECT_EQ (shownTexts (row), juce::StringArray ({ "127", "0", "100", "0", "0", "0", "0", "0", "100" }));
    }

    setParameter (processor, "velocityScaleChoice", 2);

    {
        NoteEditorComponent row (38, processor);
        // In the scale of 100, HV 127 shows as 100. CV 100 becomes 78.7, rounds to 79 and is then
        // replaced by 80.
        EXPECT_EQ (shownTexts (row), juce::StringArray ({ "100", "0", "80", "0", "0", "0", "0", "0", "100" }));
    }

    setParameter (processor, "velocityScaleChoice", 1);

    // Only the center velocity field, and only when a row is built, shows 79 as 80 and 102 as 100.
    for (const auto& [stored, shown] : { std::pair { 79, "80" }, { 102, "100" }, { 101, "101" } })
    {
        setParameter (processor, "note38_centerV", stored);
        setParameter (processor, "note38_highV", stored);
        NoteEditorComponent row (38, processor);
        EXPECT_EQ (row.getField (CV).getText(), shown);
        EXPECT_EQ (row.getField (HV).getText(), juce::String (stored));
    }
}

TEST (NoteRow, CommitsTypedValuesWhenTheFieldLosesFocus)
{
    // One entry typed into a field of note 38: the scale it is typed in, and what must then be
    // stored, shown and heard by the host.
    struct Case
    {
        int scale;
        Field field;
        const char* typed;
        int stored;
        const char* shown;
        bool heardAsAnEdit;
    };

    // Defaults: HV 127, CV 100, HD 0, GAIN 100. A host hears an edit as one gesture, and only
    // when the stored value changes.
    const Case cases[] = {
        { 127, HV,   "126",   126,  "126",  true },
        { 127, HV,   "128",   127,  "127",  false },
        { 100, HV,   "99",    126,  "99",   true },
        { 100, HV,   "101",   127,  "100",  false },
        { 100, CV,   "80.0",  102,  "80",   true },
        { 100, CV,   "79",    100,  "79",   false },
        { 127, CV,   "80",    80,   "80",   true },
        { 127, HD,   "150",   150,  "150",  true },
        { 127, HD,   "-150",  -150, "-150", true },
        { 127, HD,   "151",   0,    "0",    false },
        { 127, HD,   "-151",  0,    "0",    false },
        { 127, HD,   "150.5", 150,  "150",  true },
        { 127, HD,   "149.5", 150,  "150",  true },
        { 127, HD,   "12.7",  13,   "13",   true },
        { 127, HD,   "7x",    7,    "7",    true },
        { 127, HD,   "05",    5,    "5",    true },
        { 127, HD,   "",      0,    "0",    false },
        { 127, HD,   "abc",   0,    "0",    false },
        { 127, HD,   "-0",    0,    "0",    false },
        { 127, HD,   "1e30",  0,    "0",    false },
        { 127, GAIN, "0",     0,    "0",    true },
        { 127, GAIN, "300",   300,  "300",  true },
        { 127, GAIN, "-1",    100,  "100",  false },
        { 127, GAIN, "301",   100,  "100",  false },
    };

    for (const auto& c : cases)
    {
        const auto what = juce::String (c.typed).quoted() + " in field " + juce::String ((int) c.field) + " at scale " + juce::String (c.scale);

        // A new processor for each case brings back the defaults, so a rejected entry can be told
        // by the default that stays.
        HalvestraAudioProcessor processor;
        setParameter (processor, "velocityScaleChoice", c.scale == 100 ? 2 : 1);
        processor.prepareToPlay (44100.0, 512);

        NoteEditorComponent row (38, processor);
        // Attached only after the scale is set, so that the host hears nothing but the commit.
        HostListener host (processor);

        auto& field = row.getField (c.field);
        field.setText (c.typed, false);
        // The handler is called directly, so the test needs no keyboard focus. It is asserted
        // first, because calling an empty std::function throws.
        ASSERT_TRUE (field.onFocusLost != nullptr);
        field.onFocusLost();

        const auto id = halvestra::makeNoteParameterId (38, c.field);
        // At scale 100 a typed 99 becomes 125.73 and is stored as 126, which shows as 99 again;
        // 101 becomes 128 and is rejected. The range applies to the rounded number: 150.5 rounds
        // to the even 150 and is taken, while 151 is refused and not cut to 150.
        EXPECT_EQ (processor.getParamValue (id), c.stored) << what;
        EXPECT_EQ (field.getText(), c.shown) << what;
        EXPECT_EQ (host.heard[parameterIndex (38, c.field)], c.heardAsAnEdit ? "<=>" : "") << what;
        EXPECT_FALSE (field.hasPendingEntry()) << what;

        auto record = settingsForNextBlock (processor, 38);
        // Reading the record for the next block shows that the commit reaches the audio side as
        // well as the parameter.
        EXPECT_EQ (halvestra::fieldOf (record, c.field), c.stored) << what << ": the next block uses what the field stored";
    }
}

TEST (NoteRow, PassingThroughAFieldChangesNothingAtEitherScale)
{
    // Defaults, and the stored velocities that the fields show rounded or replaced.
    for (const auto stored : { 100, 79, 102 })
    {
        for (const auto scale : { 127, 100 })
        {
            HalvestraAudioProcessor processor;
            setParameter (processor, "velocityScaleChoice", scale == 100 ? 2 : 1);
            setParameter (processor, "note38_centerV", stored);
            setParameter (processor, "note38_highV", stored);
            setParameter (processor, "note38_lowV", stored);
            // Taken before the row is built, so that a change made by building it would show up
            // too.
            const auto before = processor.makeGuiParamsByNote();

            NoteEditorComponent row (38, processor);
            HostListener host (processor);

            for (int i = 0; i < NoteEditorComponent::numFields; ++i)
            {
                auto& field = row.getField (i);
                const auto shown = field.getText();
                // Committing the shown text as if typed would change some values: at scale 100 a
                // stored 100 shows as 80 in the center field, and 80 converts back to 102. An
                // untouched field must therefore write nothing.
                field.onFocusLost();
                EXPECT_EQ (field.getText(), shown) << "field " << i << ", stored " << stored << ", scale " << scale;
            }

            EXPECT_TRUE (host.heardNothing()) << "stored " << stored << ", scale " << scale;
            EXPECT_EQ (processor.makeGuiParamsByNote(), before) << "stored " << stored << ", scale " << scale;
        }
    }
}

TEST (NoteRow, FieldsFollowTheHostExceptWhereTheUserHasAnEntry)
{
    HalvestraAudioProcessor processor;
    setParameter (processor, "velocityScaleChoice", 2);
    NoteEditorComponent row (38, processor);

    // The host's changes come from another thread, which is joined before the row is read, so the
    // two never run at once.
    std::thread host ([&]
    {
        setParameter (processor, "note38_highD", 33);
        setParameter (processor, "note38_centerV", 127);
        setParameter (processor, "note38_lowD", -20);
    });
    host.join();

    row.getField (LD).setText ("12", false);   // typed, not yet committed
    // HD and CV take the host's values here, with the stored 127 shown as 100. LD keeps the typed
    // 12 although the host has set -20.
    row.showCurrentValues();

    EXPECT_EQ (row.getField (HD).getText(), "33");
    EXPECT_EQ (row.getField (CV).getText(), "100") << "in the row's velocity scale";
    EXPECT_EQ (row.getField (LD).getText(), "12") << "the user's entry stays";

    row.getField (LD).onFocusLost();
    EXPECT_EQ (processor.getParamValue ("note38_lowD"), 12) << "and is what the commit writes";

    // Passing through a field the host has since changed keeps the host's value.
    setParameter (processor, "note38_highD", -5);
    row.showCurrentValues();
    // The field now shows the host's -5 and holds no entry, so losing focus must not write the
    // older 33 back.
    row.getField (HD).onFocusLost();
    EXPECT_EQ (processor.getParamValue ("note38_highD"), -5);
}

TEST (NoteRow, ReturnAndEscapeDoNotCommit)
{
    HalvestraAudioProcessor processor;
    NoteEditorComponent row (38, processor);
    auto& field = row.getField (HD);

    EXPECT_EQ (field.onReturnKey, nullptr);
    EXPECT_EQ (field.onEscapeKey, nullptr);
    EXPECT_EQ (field.onTextChange, nullptr);
    EXPECT_FALSE (field.isMultiLine());

    field.setText ("42", juce::dontSendNotification);
    field.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    // With 42 typed and Return pressed, the parameter still holds its default 0; the commit
    // belongs to losing focus.
    EXPECT_EQ (processor.getParamValue ("note38_highD"), 0);
}

TEST (ValueConversions, VelocitiesInSinglePrecisionRoundedHalfToEven)
{
    using namespace halvestra::editor;
    const auto pageBaseNote = &HalvestraAudioProcessorEditor::pageBaseNote;

    // 80 x 127 / 100 is 101.6 and gives 102; 79 gives 100.33 and so 100. The conversion does not
    // limit its result: 101 gives 128, which the row then has to reject.
    EXPECT_EQ (committedValue ("80", true, 100), 102);
    EXPECT_EQ (committedValue ("79", true, 100), 100);
    EXPECT_EQ (committedValue ("100", true, 100), 127);
    EXPECT_EQ (committedValue ("101", true, 100), 128);
    // Halves go to the even neighbour: 0.5 to 0, 1.5 to 2 and -2.5 to -2.
    EXPECT_EQ (committedValue ("0.5", false, 127), 0);
    EXPECT_EQ (committedValue ("1.5", false, 127), 2);
    EXPECT_EQ (committedValue ("-2.5", false, 127), -2);

    // The two functions must agree for all 128 stored velocities at both scales, or a row would
    // show a different number once it is refreshed.
    for (int stored = 0; stored <= 127; ++stored)
        for (int scale : { 100, 127 })
            ASSERT_EQ (shownVelocity (stored, scale), shownVelocityAtRowConstruction (stored, scale)) << stored;

    EXPECT_EQ (shownVelocity (102, 100), 80);
    EXPECT_EQ (shownVelocity (100, 100), 79);
    EXPECT_EQ (replaceCenterVelocity (79), 80);
    EXPECT_EQ (replaceCenterVelocity (102), 100);
    EXPECT_EQ (replaceCenterVelocity (101), 101);
    EXPECT_EQ (pageBaseNote (0), 0);
    EXPECT_EQ (pageBaseNote (9), 108);
    // Page 10 would start at 120, but twelve rows must end at note 127, so it starts at 116 and
    // overlaps page 9.
    EXPECT_EQ (pageBaseNote (10), 116);
}

//==============================================================================
TEST (EditorWindow, OpensOnOctaveThreeWithTheLowestNoteAtTheBottom)
{
    HalvestraAudioProcessor processor;
    // The editor is made through the processor, as a host does it, which also makes it the
    // processor's active editor.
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
        // The bottom row ends at the window's height of 540. Steps of 41 leave a gap of one pixel
        // between rows and put the top row at 500 - 451 = 49.
        EXPECT_EQ (rows[i]->getBounds(), juce::Rectangle<int> (0, 500 - 41 * i, 720, 40));
    }

    // A point at y = 45 lies below the buttons, which end at 40, and above the top row at 49, so
    // it shows the window's own background.
    EXPECT_EQ (pixelAt (*editor, 300, 45), juce::Colours::darkgrey);
    // Must come before the pointer deletes the editor: the framework's editor destructor asserts
    // that it is no longer the active one.
    processor.editorBeingDeleted (editor);
}

TEST (EditorWindow, ToolBarHasItsButtonsSelectorsAndTitle)
{
    HalvestraAudioProcessor processor;
    HalvestraAudioProcessorEditor editor (processor);

    const std::tuple<const char*, juce::Rectangle<int>> expected[] = {
        { "+",    { 10, 10, 30, 30 } },  { "-",    { 50, 10, 30, 30 } },
        { "save", { 170, 10, 40, 30 } }, { "load", { 220, 10, 40, 30 } },
    };

    for (const auto& [text, bounds] : expected)
    {
        juce::TextButton* button = nullptr;

        // The buttons are found by the text they show, so renaming one fails the assertion below
        // and not the bounds check.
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
        if (child->getName() == "velocityScaleSelector")  selectors[0] = dynamic_cast<juce::ComboBox*> (child);
        if (child->getName() == "c1ModeSelector")         selectors[1] = dynamic_cast<juce::ComboBox*> (child);
        if (auto* label = dynamic_cast<juce::Label*> (child); label != nullptr && label->getText() == ":::: Halvestra ::::")
            title = label;
    }

    ASSERT_NE (selectors[0], nullptr);
    ASSERT_NE (selectors[1], nullptr);
    ASSERT_NE (title, nullptr);
    EXPECT_EQ (selectors[0]->getBounds(), juce::Rectangle<int> (90, 10, 30, 30));
    EXPECT_EQ (selectors[1]->getBounds(), juce::Rectangle<int> (130, 10, 30, 30));
    // The addresses are compared, so the selectors must use the one shared object and not a copy
    // of it.
    EXPECT_EQ (&selectors[0]->getLookAndFeel(), &HalvestraAudioProcessorEditor::customLookAndFeel);
    EXPECT_EQ (selectors[0]->getItemText (0), "velocity scale 127");
    EXPECT_EQ (selectors[1]->getItemText (1), "C1 mode ON");
    // The title starts at 260, where the load button ends, and runs to the window's right edge at
    // 720.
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

    // Six clicks from the opening octave 3 lead to 9, the last page that starts on a multiple of
    // 12.
    for (int i = 0; i < 6; ++i)
        editor.octaveUpButtonClicked();

    EXPECT_EQ (editor.getCurrentOctave(), 9);
    EXPECT_EQ (editor.getNoteEditors()[0]->getNoteNumber(), 108);

    editor.octaveUpButtonClicked();
    EXPECT_EQ (editor.getNoteEditors()[0]->getNoteNumber(), 116);
    EXPECT_EQ (editor.getNoteEditors()[11]->getNoteNumber(), 127);

    // A click at the upper limit leaves the octave at 10 but still redoes the page, which only the
    // pending entry can reveal.
    typeWithoutCommitting (editor);
    editor.octaveUpButtonClicked();
    EXPECT_EQ (editor.getCurrentOctave(), 10);
    EXPECT_EQ (editor.getNoteEditors()[0]->getNoteNumber(), 116);
    EXPECT_TRUE (pageWasShownAfresh (editor)) << "the page is rebuilt";

    editor.octaveDownButtonClicked();
    EXPECT_EQ (editor.getNoteEditors()[0]->getNoteNumber(), 108);

    // Twelve clicks are more than the nine needed from octave 9, so the extra ones test the lower
    // limit.
    for (int i = 0; i < 12; ++i)
        editor.octaveDownButtonClicked();

    EXPECT_EQ (editor.getCurrentOctave(), 0);
    EXPECT_EQ (editor.getNoteEditors()[0]->getNoteNumber(), 0);
    int rowsInWindow = 0;

    // Counts the children of the window itself, as rows of earlier pages could linger there
    // without being in the editor's list.
    for (auto* child : editor.getChildren())
        rowsInWindow += dynamic_cast<NoteEditorComponent*> (child) != nullptr ? 1 : 0;

    EXPECT_EQ (rowsInWindow, 12) << "old rows are gone from the window";

    // A second editor on the same processor opens on octave 3, so the page belongs to the window
    // and is not kept by the processor.
    HalvestraAudioProcessorEditor reopened (processor);
    EXPECT_EQ (reopened.getCurrentOctave(), 3);
}

TEST (EditorWindow, SelectorsMapTwoItemsOntoThreeChoices)
{
    HalvestraAudioProcessor processor;
    HalvestraAudioProcessorEditor editor (processor);
    auto* scale = findSelector (editor, "velocityScaleSelector");

    ASSERT_NE (scale, nullptr);
    auto* choice = dynamic_cast<juce::AudioParameterChoice*> (processor.getParameterTree().getParameter ("velocityScaleChoice"));

    // Choices 0 and 1 both show the first item, and 1 is the default. Picking the first item later
    // writes 0, so the index does not return to 1.
    EXPECT_EQ (choice->getIndex(), 1);
    EXPECT_EQ (scale->getSelectedId(), 1) << "index 1 shows the first item";

    typeWithoutCommitting (editor);
    // The synchronous notification runs the selector's handler before the call returns, so the
    // checks need no message loop.
    scale->setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (choice->getIndex(), 2);
    EXPECT_TRUE (pageWasShownAfresh (editor));
    EXPECT_EQ (editor.getNoteEditors()[0]->getField (HV).getText(), "100");

    scale->setSelectedId (1, juce::sendNotificationSync);
    EXPECT_EQ (choice->getIndex(), 0);
    EXPECT_EQ (editor.getNoteEditors()[0]->getField (HV).getText(), "127");

    typeWithoutCommitting (editor);
    // The selector already shows this item, so the entry typed above must still be pending.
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
    // The test pumps no messages between the change and the checks. Choice 2 reads as ON, while 0
    // and 1 both read as OFF.
    setParameter (processor, "c1ModeChoice", 2);
    EXPECT_EQ (c1->getText(), "C1 mode ON");
    EXPECT_TRUE (pageWasShownAfresh (editor));

    setParameter (processor, "c1ModeChoice", 0);
    EXPECT_EQ (c1->getText(), "C1 mode OFF");

    // The host's change of velocity scale reaches the rows in the new scale at once.
    setParameter (processor, "velocityScaleChoice", 2);
    EXPECT_EQ (editor.getNoteEditors()[0]->getField (HV).getText(), "100");
    setParameter (processor, "c1ModeChoice", 1);
    EXPECT_EQ (c1->getText(), "C1 mode OFF");
}

TEST (EditorWindow, EntriesTypedIntoRowsThatGoAreCommitted)
{
    using Editor = std::unique_ptr<HalvestraAudioProcessorEditor>;

    // A way for a row to go away. The action gets the owning pointer, not just the editor, so that
    // one case can close the window by resetting it.
    struct Case
    {
        const char* what;
        std::function<void (HalvestraAudioProcessor&, Editor&)> action;
    };

    const Case cases[] = {
        { "a page change",                     [] (auto&, Editor& editor) { editor->octaveUpButtonClicked(); } },
        { "the host turning C1 mode on",       [] (auto& processor, Editor&) { setParameter (processor, "c1ModeChoice", 2); } },
        { "the host changing velocity scale",  [] (auto& processor, Editor&) { setParameter (processor, "velocityScaleChoice", 2); } },
        { "closing the window",                [] (auto&, Editor& editor) { editor.reset(); } },
    };

    for (const auto& c : cases)
    {
        HalvestraAudioProcessor processor;
        auto editor = std::make_unique<HalvestraAudioProcessorEditor> (processor);
        // The reference may dangle once the action has run, so the checks after it ask the
        // processor alone.
        auto& row = *editor->getNoteEditors()[0];
        row.getField (HD).setText ("21", false);
        // The entry must be converted in the old scale even when the scale change is what removes
        // the row: read at scale 100, 64 would be stored as 81.
        row.getField (CV).setText ("64", false);   // typed in the scale the row shows: 127
        // 999 is outside 0 to 300, so the default of 100 must survive.
        row.getField (GAIN).setText ("999", false);

        c.action (processor, editor);

        EXPECT_EQ (processor.getParamValue ("note36_highD"), 21) << c.what;
        EXPECT_EQ (processor.getParamValue ("note36_centerV"), 64) << c.what;
        EXPECT_EQ (processor.getParamValue ("note36_delayGain"), 100) << c.what << ": a rejected entry changes nothing";
    }
}

TEST (EditorWindow, ShowsWhatTheHostChangesWithinAFractionOfASecond)
{
    HalvestraAudioProcessor processor;
    HalvestraAudioProcessorEditor editor (processor);
    auto& field = editor.getNoteEditors()[4]->getField (HD);   // note 40

    // Lets the messages from opening the window pass first, so that they do not count in the
    // measured time.
    pumpMessages (100);
    // The change comes from a thread other than the one that runs the editor, so the field catches
    // up while messages are pumped.
    std::thread host ([&] { setParameter (processor, "note40_highD", 44); });
    host.join();

    const auto start = juce::Time::getMillisecondCounterHiRes();
    // The wait may last 2000 ms although 500 is the limit, so a slow update fails only the time
    // check and a missing one fails the text check too.
    pumpMessagesUntil ([&] { return field.getText() == "44"; }, 2000);

    EXPECT_EQ (field.getText(), "44");
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 500.0);
}

namespace
{
    size_t heapInUse()
    {
        // The bytes now allocated, as glibc's allocator counts them.
        return mallinfo2().uordblks;
    }
}

TEST (EditorWindow, PageRebuildsLeaveNothingBehind)
{
    // Sanitizers keep their own books of the heap; only plain builds weigh it.
   #if defined (__SANITIZE_THREAD__) || defined (__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "weighed in plain builds only";
   #endif

    HalvestraAudioProcessor processor;
    HalvestraAudioProcessorEditor editor (processor);

    // With an X display the window really opens, so rebuilds are weighed with it on screen;
    // without one the editor stays off the desktop.
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty())
    {
        editor.addToDesktop (0);
        editor.setVisible (true);
    }

    // Going up and down by turns moves between octaves 3 and 4. An even number of clicks ends on
    // the page it began on, so both heap readings are taken with the same rows shown.
    const auto clickPlusAndMinus = [&editor] (int times)
    {
        for (int i = 0; i < times; ++i)
            (i % 2 == 0 ? editor.octaveUpButtonClicked() : editor.octaveDownButtonClicked());
    };

    // A warm-up: what is allocated once and then kept, such as cached fonts, should be there
    // before the first reading.
    clickPlusAndMinus (200);
    pumpMessages (300);

    // Clicks faster than the message loop turns (or a host that does not turn it at all): a
    // rebuild that left a message behind for each of its labels would pile them up here.
    const auto heapBefore = heapInUse();
    clickPlusAndMinus (2000);
    // Converted to double before subtracting, since a heap that shrank would wrap round as an
    // unsigned number. The limit of 64 bytes for each rebuild allows 128000 in all.
    const auto bytesPerRebuild = ((double) heapInUse() - (double) heapBefore) / 2000.0;
    EXPECT_LT (bytesPerRebuild, 64.0);

    pumpMessages (300);
}

//==============================================================================
TEST (LookAndFeel, DrawsAWhitesmokeFaceWithTheMarkOfEachSelector)
{
    auto& lookAndFeel = HalvestraAudioProcessorEditor::customLookAndFeel;

    // The mark is chosen by the component's name, and a name that is neither selector's gets
    // "DEF".
    for (const auto& [name, mark] : { std::pair { "velocityScaleSelector", "%" }, { "c1ModeSelector", "C1" }, { "anything", "DEF" } })
    {
        juce::ComboBox box (name);
        box.setLookAndFeel (&lookAndFeel);
        box.setBounds (0, 0, 30, 30);

        const auto image = box.createComponentSnapshot (box.getLocalBounds(), true, 1.0f);
        EXPECT_EQ (CustomLookAndFeel::selectorMark (name), mark);
        // The point is near the top edge, above the area searched for the mark, so it shows the
        // plain face.
        EXPECT_EQ (image.getPixelAt (15, 2), juce::Colours::whitesmoke) << name;
        EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0) << name << ": rounded corner";

        int markPixels = 0;

        // Counts dark pixels in the middle of the face, away from its edges. Whitesmoke is far
        // brighter than 0.6, so what is counted belongs to the mark.
        for (int y = 8; y < 22; ++y)
            for (int x = 4; x < 27; ++x)
                if (image.getPixelAt (x, y).getBrightness() < 0.6f)
                    ++markPixels;

        EXPECT_GT (markPixels, 8) << name << ": the mark is drawn";
        box.setLookAndFeel (nullptr);
    }

    juce::ComboBox box;
    EXPECT_FLOAT_EQ (lookAndFeel.getComboBoxFont (box).getHeight(), 12.0f);
}

TEST (LookAndFeel, ToolBarButtonTextsFitTheirButtons)
{
    HalvestraAudioProcessor processor;
    HalvestraAudioProcessorEditor editor (processor);
    int buttons = 0;

    for (auto* child : editor.getChildren())
    {
        if (auto* button = dynamic_cast<juce::TextButton*> (child))
        {
            const auto font = HalvestraAudioProcessorEditor::customLookAndFeel.getFittedButtonFont (*button);
            // The inset is taken off on both sides, which leaves the width the text may fill.
            const auto room = button->getWidth() - 2 * CustomLookAndFeel::buttonTextInset;

            EXPECT_EQ (&button->getLookAndFeel(), &HalvestraAudioProcessorEditor::customLookAndFeel);
            EXPECT_LE (stringWidth (font, button->getButtonText()), (float) room) << button->getButtonText();
            // The lower bound keeps a text from passing the width check merely by being shrunk
            // until nobody can read it.
            EXPECT_GE (font.getHeight(), 10.0f) << button->getButtonText() << ": still readable";
            ++buttons;
        }
    }

    // Without this count the test would pass even if the loop had found no buttons.
    EXPECT_EQ (buttons, 4);
}
