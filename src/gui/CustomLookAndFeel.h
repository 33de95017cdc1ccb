#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The face of the editor's two selectors (a light rounded square with a short bold mark)
    and the text of its tool-bar buttons, fitted to the buttons' small width. One object
    serves every editor of the module. */
class CustomLookAndFeel final : public juce::LookAndFeel_V4
{
public:
    CustomLookAndFeel() = default;
    ~CustomLookAndFeel() override;

    void drawComboBox (juce::Graphics& g, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                       int buttonW, int buttonH, juce::ComboBox& box) override;
    juce::Font getComboBoxFont (juce::ComboBox& box) override;

    void drawButtonText (juce::Graphics& g, juce::TextButton& button, bool isHighlighted, bool isDown) override;

    /** The mark a selector shows, by its component name: "%", "C1" or "DEF". */
    static juce::String selectorMark (const juce::String& componentName);

    /** The button's font: the framework's, made smaller where the text would not fit its width. */
    juce::Font getFittedButtonFont (juce::TextButton& button);

    /** What a button's text keeps clear of its left and right edges. */
    static constexpr int buttonTextInset = 3;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomLookAndFeel)
};
