// The look and feel of the selectors and the tool-bar buttons, rendered.

#include "EditorTestSupport.h"
#include "TestSupport.h"
#include "gui/Fonts.h"

#include <gtest/gtest.h>

using namespace halvestra::test;
using halvestra::editor::stringWidth;

//==============================================================================
TEST (LookAndFeel, DrawsAWhitesmokeFaceWithTheMarkOfEachSelector)
{
    auto& lookAndFeel = HalvestraAudioProcessorEditor::customLookAndFeel;

    // The last name has no mark of its own and shows the fallback.
    for (const auto& [name, mark] :
         { std::pair { "velocityScaleSelector", "%" }, { "c1ModeSelector", "C1" }, { "anything", "DEF" } })
    {
        juce::ComboBox box (name);
        box.setLookAndFeel (&lookAndFeel);
        box.setBounds (0, 0, 30, 30);

        const auto image = box.createComponentSnapshot (box.getLocalBounds(), true, 1.0f);
        EXPECT_EQ (CustomLookAndFeel::selectorMark (name), mark);
        EXPECT_EQ (image.getPixelAt (15, 2), juce::Colours::whitesmoke) << name;
        // The snapshot starts out transparent, so zero alpha here means that nothing was painted
        // in the corner.
        EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0) << name << ": rounded corner";

        int markPixels = 0;

        // The area lies well inside the face. Whitesmoke is far brighter than 0.6, so each pixel
        // counted was drawn over the face.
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
            // The inset applies on both sides, so it is taken off the width twice.
            const auto room = button->getWidth() - 2 * CustomLookAndFeel::buttonTextInset;

            // The font above was measured through this shared instance; with another look and feel
            // on the button, the width check would say nothing about what is drawn.
            EXPECT_EQ (&button->getLookAndFeel(), &HalvestraAudioProcessorEditor::customLookAndFeel);
            EXPECT_LE (stringWidth (font, button->getButtonText()), (float) room) << button->getButtonText();
            EXPECT_GE (font.getHeight(), 10.0f) << button->getButtonText() << ": still readable";
            ++buttons;
        }
    }

    // Without this count the test would pass even if no child were a TextButton and the loop
    // checked nothing.
    EXPECT_EQ (buttons, 6) << "+, -, save, load, learn and curves";
}
