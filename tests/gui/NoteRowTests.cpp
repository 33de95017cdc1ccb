// A note row and its value fields, built on a real processor.

#include "EditorTestSupport.h"
#include "ProcessorProbe.h"
#include "TestSupport.h"
#include "gui/Fonts.h"

#include "gui/ValueConversions.h"
#include <gtest/gtest.h>

#include <thread>

using namespace halvestra::test;
using halvestra::editor::stringWidth;

namespace
{
    // Collects the field texts in index order, so a whole row can be compared with one list and a
    // swapped field shows up.
    juce::StringArray shownTexts (NoteEditorComponent& row)
    {
        juce::StringArray texts;

        for (int i = 0; i < NoteEditorComponent::numFields; ++i)
            texts.add (row.getField (i).getText());

        return texts;
    }
}

//==============================================================================
TEST (NoteRow, NamesNotesFromC_2ToG8)
{
    // An octave is twelve notes and note 60 is C3, so the octave number is note / 12 - 2: 127 / 12
    // is 10, which gives 8, and the remainder 7 is G.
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
    EXPECT_EQ (NoteEditorComponent::getTooltipForLabel ("%", 5), "");
    // The caption lookup is case-sensitive, and a text it does not know gives an empty tooltip.
    EXPECT_EQ (NoteEditorComponent::getTooltipForLabel ("hv", 5), "");

    HalvestraAudioProcessor processor;
    NoteEditorComponent row (60, processor);

    // Index 9 is the last of the ten captions and the one with no field after it, so it has
    // nothing to explain.
    for (int i = 0; i < NoteEditorComponent::numCaptions; ++i)
        EXPECT_EQ (row.getCaption (i).getTooltip().isEmpty(), i == 9) << row.getCaption (i).getText();

    EXPECT_EQ (row.getCaption (0).getTooltip(), "High Velocity for note 60") << "its own row's note";
}

TEST (NoteRow, BlackKeyRowsAreDimgreyAndWhiteKeyRowsWhitesmoke)
{
    HalvestraAudioProcessor processor;

    // The note modulo 12 decides the colour: 61 gives 1 and 70 gives 10, both black keys, while 60
    // gives 0 and 71 gives 11, both white.
    for (const auto& [note, blackKey] : { std::pair { 60, false }, { 61, true }, { 70, true }, { 71, false } })
    {
        NoteEditorComponent row (note, processor);
        row.setBounds (0, 0, 720, 40);

        const auto background = blackKey ? juce::Colours::dimgrey : juce::Colours::whitesmoke;
        const auto text = blackKey ? juce::Colours::whitesmoke : juce::Colours::darkgrey;

        EXPECT_EQ (row.isBlackKeyRow(), blackKey);
        // This has to stay ahead of the text colour checks: the label colours are set while
        // painting, and rendering the row for this pixel is what paints it.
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

    // The label, nine fields, ten captions, and last the curves view's curve, hidden in the numbers view.
    ASSERT_EQ (row.getNumChildComponents(), 1 + 9 + 10 + 1);
    // Child order is also paint order in JUCE, so caption 0 at index 10 is drawn over the note
    // label at index 0 where the two overlap.
    EXPECT_EQ (row.getChildComponent (0), &row.getNoteLabel());
    EXPECT_EQ (row.getChildComponent (1), &row.getField (0));
    EXPECT_EQ (row.getChildComponent (10), &row.getCaption (0));
    EXPECT_EQ (row.getChildComponent (20), &row.getCurve());
    EXPECT_FALSE (row.getCurve().isVisible());

    // The children are 24 high and centred, with integer division cutting towards zero: (40 - 24)
    // / 2 is 8, (23 - 24) / 2 is 0 and not -1, and (20 - 24) / 2 is -2.
    for (const auto& [height, top] : { std::pair { 40, 8 }, { 23, 0 }, { 20, -2 } })
    {
        row.setBounds (0, 0, 720, height);

        EXPECT_EQ (row.getNoteLabel().getBounds(), juce::Rectangle<int> (10, top, 60, 24));
        EXPECT_EQ (row.getCaption (0).getX(), 60) << "overlaps the note label by 10 pixels";

        for (int i = 0; i < NoteEditorComponent::numCaptions; ++i)
        {
            auto& caption = row.getCaption (i);
            // The cast drops the fraction of the text width before the 10 pixels of padding are
            // added. A result of exactly 10 would mean that the text measured as less than one
            // pixel.
            const auto width = (int) stringWidth (caption.getFont(), caption.getText()) + 10;
            EXPECT_GT (width, 10) << "the caption font has a typeface";
            EXPECT_EQ (caption.getBounds(), juce::Rectangle<int> (caption.getX(), top, width, 24));

            if (i < NoteEditorComponent::numFields)
            {
                EXPECT_EQ (row.getField (i).getBounds(), juce::Rectangle<int> (caption.getRight(), top, 40, 24));
            }

            if (i > 0)
            {
                // Captions and fields alternate without gaps, each caption starting where the
                // 40-pixel field before it ends. A wider caption text therefore moves everything
                // to its right.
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

    // The parameter holds the index of the choice, not the scale itself: 2 selects the scale of
    // 100 and 1 the scale of 127.
    setParameter (processor, "velocityScaleChoice", 2);

    {
        NoteEditorComponent row (38, processor);
        // Stored 127 shows as 100. Stored 100 gives 100 * 100 / 127 = 78.7, rounded to 79, which
        // the center field then shows as 80. The last 100 is the gain, which is no velocity and is
        // not scaled.
        EXPECT_EQ (shownTexts (row), juce::StringArray ({ "100", "0", "80", "0", "0", "0", "0", "0", "100" }));
    }

    setParameter (processor, "velocityScaleChoice", 1);

    // Only the center velocity field, and only when a row is built, shows 79 as 80 and 102 as 100.
    for (const auto& [stored, shown] : { std::pair { 79, "80" }, { 102, "100" }, { 101, "101" } })
    {
        setParameter (processor, "note38_centerV", stored);
        // The high velocity gets the same stored value as a control: its field has to show it
        // unchanged.
        setParameter (processor, "note38_highV", stored);
        NoteEditorComponent row (38, processor);
        EXPECT_EQ (row.getField (CV).getText(), shown);
        EXPECT_EQ (row.getField (HV).getText(), juce::String (stored));
    }
}

TEST (NoteRow, CommitsTypedValuesWhenTheFieldLosesFocus)
{
    struct Case
    {
        int scale;
        Field field;
        // A leading number is enough, so "7x" commits 7. Rounding comes before the range check,
        // with halves going to the even number: "150.5" becomes 150 and is accepted, whereas "151"
        // is refused and the field returns to the stored 0.
        const char* typed;
        // Always on the 0 to 127 scale for velocities. At scale 100, "99" gives 99 * 127 / 100 =
        // 125.7, stored as 126, and "101" gives 128.3, which rounds to 128, is out of range and
        // leaves 127 in place.
        int stored;
        // "79" in the center field stays "79" after the commit, because the replacement by 80
        // belongs to building a row.
        const char* shown;
        // False also for a valid entry that converts to the value already stored: "79" at scale
        // 100 gives 100.3, and the center velocity is 100 by default.
        bool heardAsAnEdit;
    };

    // Defaults: HV 127, CV 100, HD 0, GAIN 100. A host hears an edit as one gesture, and only
    // when the stored value changes.
    const Case cases[] = {
        { 127, HV, "126", 126, "126", true },    { 127, HV, "128", 127, "127", false },
        { 100, HV, "99", 126, "99", true },      { 100, HV, "101", 127, "100", false },
        { 100, CV, "80.0", 102, "80", true },    { 100, CV, "79", 100, "79", false },
        { 127, CV, "80", 80, "80", true },       { 127, HD, "150", 150, "150", true },
        { 127, HD, "-150", -150, "-150", true }, { 127, HD, "151", 0, "0", false },
        { 127, HD, "-151", 0, "0", false },      { 127, HD, "150.5", 150, "150", true },
        { 127, HD, "149.5", 150, "150", true },  { 127, HD, "12.7", 13, "13", true },
        { 127, HD, "7x", 7, "7", true },         { 127, HD, "05", 5, "5", true },
        { 127, HD, "", 0, "0", false },          { 127, HD, "abc", 0, "0", false },
        { 127, HD, "-0", 0, "0", false },        { 127, HD, "1e30", 0, "0", false },
        { 127, GAIN, "0", 0, "0", true },        { 127, GAIN, "300", 300, "300", true },
        { 127, GAIN, "-1", 100, "100", false },  { 127, GAIN, "301", 100, "100", false },
    };

    for (const auto& c : cases)
    {
        const auto what = juce::String (c.typed).quoted() + " in field " + juce::String ((int) c.field) + " at scale "
            + juce::String (c.scale);

        HalvestraAudioProcessor processor;
        setParameter (processor, "velocityScaleChoice", c.scale == 100 ? 2 : 1);
        processor.prepareToPlay (44100.0, 512);

        NoteEditorComponent row (38, processor);
        // Attached after the scale is set and the row is built, so that it hears only what the
        // commit below causes.
        HostListener host (processor);

        auto& field = row.getField (c.field);
        // False suppresses the change message, and the focus callback is then called by hand, so
        // the test needs no window and no real keyboard focus.
        field.setText (c.typed, false);
        ASSERT_TRUE (field.onFocusLost != nullptr);
        field.onFocusLost();

        const auto id = halvestra::makeNoteParameterId (38, c.field);
        EXPECT_EQ (ProcessorProbe::getParamValue (processor, id), c.stored) << what;
        EXPECT_EQ (field.getText(), c.shown) << what;
        // An empty string means that the host heard nothing for this parameter.
        EXPECT_EQ (host.heard[parameterIndex (38, c.field)], c.heardAsAnEdit ? "<=>" : "") << what;
        EXPECT_FALSE (field.hasPendingEntry()) << what;

        auto record = settingsForNextBlock (processor, 38);
        EXPECT_EQ (halvestra::fieldOf (record, c.field), c.stored)
            << what << ": the next block uses what the field stored";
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
            // Taken before the row exists, so a change made by building the row would be noticed
            // as well.
            const auto before = ProcessorProbe::makeGuiParamsByNote (processor);

            NoteEditorComponent row (38, processor);
            HostListener host (processor);

            for (int i = 0; i < NoteEditorComponent::numFields; ++i)
            {
                auto& field = row.getField (i);
                const auto shown = field.getText();
                // Converting the shown text back would not always return the stored value. A
                // center velocity of 100 at scale 100 shows as 80, and 80 converts to 102. A field
                // the user has not edited must therefore commit nothing.
                field.onFocusLost();
                EXPECT_EQ (field.getText(), shown) << "field " << i << ", stored " << stored << ", scale " << scale;
            }

            EXPECT_TRUE (host.heardNothing()) << "stored " << stored << ", scale " << scale;
            EXPECT_EQ (ProcessorProbe::makeGuiParamsByNote (processor), before)
                << "stored " << stored << ", scale " << scale;
        }
    }
}

TEST (NoteRow, FieldsFollowTheHostExceptWhereTheUserHasAnEntry)
{
    HalvestraAudioProcessor processor;
    setParameter (processor, "velocityScaleChoice", 2);
    NoteEditorComponent row (38, processor);

    // The values are written from another thread, as a host may do, and the row displays them only
    // once showCurrentValues is called here.
    std::thread host (
        [&]
        {
            setParameter (processor, "note38_highD", 33);
            setParameter (processor, "note38_centerV", 127);
            setParameter (processor, "note38_lowD", -20);
        });
    // Joining first makes sure that all three writes are complete and visible to this thread
    // before the row reads them.
    host.join();

    row.getField (LD).setText ("12", false); // typed, not yet committed
    row.showCurrentValues();

    EXPECT_EQ (row.getField (HD).getText(), "33");
    EXPECT_EQ (row.getField (CV).getText(), "100") << "in the row's velocity scale";
    EXPECT_EQ (row.getField (LD).getText(), "12") << "the user's entry stays";

    // The host set -20 in the meantime, but the pending entry is the newer intention and
    // overwrites it.
    row.getField (LD).onFocusLost();
    EXPECT_EQ (ProcessorProbe::getParamValue (processor, "note38_lowD"), 12) << "and is what the commit writes";

    // Passing through a field the host has since changed keeps the host's value.
    setParameter (processor, "note38_highD", -5);
    // The refresh replaces the old 33 with -5, and since nothing was typed, the focus loss that
    // follows has nothing to commit.
    row.showCurrentValues();
    row.getField (HD).onFocusLost();
    EXPECT_EQ (ProcessorProbe::getParamValue (processor, "note38_highD"), -5);
}

TEST (NoteRow, ReturnAndEscapeDoNotCommit)
{
    HalvestraAudioProcessor processor;
    NoteEditorComponent row (38, processor);
    auto& field = row.getField (HD);

    // With no callbacks for return, escape or text changes, losing the focus is what commits an
    // entry.
    EXPECT_EQ (field.onReturnKey, nullptr);
    EXPECT_EQ (field.onEscapeKey, nullptr);
    EXPECT_EQ (field.onTextChange, nullptr);
    EXPECT_FALSE (field.isMultiLine());

    // The second parameter is a bool, and dontSendNotification, being 0, converts to false.
    field.setText ("42", juce::dontSendNotification);
    field.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_EQ (ProcessorProbe::getParamValue (processor, "note38_highD"), 0);
}

TEST (ValueConversions, VelocitiesInSinglePrecisionRoundedHalfToEven)
{
    using namespace halvestra::editor;
    const auto pageBaseNote = &HalvestraAudioProcessorEditor::pageBaseNote;

    EXPECT_EQ (committedValue ("80", true, 100), 102);
    EXPECT_EQ (committedValue ("79", true, 100), 100);
    EXPECT_EQ (committedValue ("100", true, 100), 127);
    // The conversion does not clamp: 101 * 127 / 100 is 128.3 and comes back as 128. Refusing it
    // is left to the commit, as the case of "101" in the high velocity field shows.
    EXPECT_EQ (committedValue ("101", true, 100), 128);
    // The false flag marks a value that is not a velocity, so it is only rounded. Ties go to the
    // even neighbour: 0.5 to 0, 1.5 to 2 and -2.5 to -2.
    EXPECT_EQ (committedValue ("0.5", false, 127), 0);
    EXPECT_EQ (committedValue ("1.5", false, 127), 2);
    EXPECT_EQ (committedValue ("-2.5", false, 127), -2);

    // The two calculations have to agree for every velocity at both scales, or a refreshed field
    // could differ from one in a newly built row. The replacement in the center field is a
    // separate step and is not part of this.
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
    // Pages start twelve notes apart, so page 10 would begin at 120. It begins at 116 instead, so
    // that twelve notes from there end exactly at 127.
    EXPECT_EQ (pageBaseNote (10), 116);
}
