/*
 * Paints combo boxes as a light rounded square bearing a short bold mark, and button text in a
 * font shrunk until it fits. drawComboBox picks the mark from the box's component name, while
 * drawButtonText gets its font from getFittedButtonFont. Both rely on the text measurement in
 * Fonts, and nothing is remembered between calls.
 */
#include "CustomLookAndFeel.h"
#include "Fonts.h"

#include <cmath>

using halvestra::editor::makeFont;
using halvestra::editor::stringWidth;

CustomLookAndFeel::~CustomLookAndFeel() = default;

juce::String CustomLookAndFeel::selectorMark (const juce::String& componentName)
{
    if (componentName == "velocityScaleSelector")
        return "%";

    if (componentName == "c1ModeSelector")
        return "C1";

    // Any other name ends here, so renaming a selector component changes its mark to this one
    // without an error.
    return "DEF";
}

void CustomLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool, int buttonX, int buttonY,
                                      int buttonW, int buttonH, juce::ComboBox& box)
{
    constexpr float cornerSize = 6.0f;

    g.setColour (juce::Colours::whitesmoke);
    g.fillRoundedRectangle (0.0f, 0.0f, (float) width, (float) height, cornerSize);

    g.setColour (box.findColour (juce::ComboBox::outlineColourId));
    // The half-pixel inset keeps the one-pixel outline wholly inside the component's bounds.
    g.drawRoundedRectangle (0.5f, 0.5f, (float) width - 1.0f, (float) height - 1.0f, cornerSize, 1.0f);

    const auto mark = selectorMark (box.getName());
    const auto font = makeFont (14.0f, true);
    g.setFont (font);
    g.setColour (juce::Colours::darkgrey);

    // Rounded up so that the text's box is not narrower than the text: 20.2 becomes 21.
    const auto textWidth = (int) std::ceil (stringWidth (font, mark));
    const auto fontHeight = font.getHeight();
    const auto x = buttonX + (int) ((float) (buttonW - textWidth) * 0.5f);
    const auto y = buttonY + (int) (((float) buttonH - fontHeight) * 0.5f);

    g.drawText (mark, juce::Rectangle<int> (x, y, textWidth, (int) fontHeight), juce::Justification::centred, false);
}

juce::Font CustomLookAndFeel::getComboBoxFont (juce::ComboBox&)
{
    return makeFont (12.0f);
}

juce::Font CustomLookAndFeel::getFittedButtonFont (juce::TextButton& button)
{
    auto font = getTextButtonFont (button, button.getHeight());
    // Zero or less for a button at most 6 pixels wide, in which case the loop below runs down to
    // its smallest size.
    const auto available = (float) (button.getWidth() - 2 * buttonTextInset);

    // The typeface differs between platforms, so the size is measured with the font itself.
    for (auto height = font.getHeight(); stringWidth (font, button.getButtonText()) > available && height > 6.0f;)
    {
        height -= 0.5f;
        // Only the height carries over from the framework's font: once a step is taken, the font
        // is a plain one from makeFont.
        font = makeFont (height);
    }

    return font;
}

void CustomLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    const auto colourId = button.getToggleState() ? juce::TextButton::textColourOnId
                                                  : juce::TextButton::textColourOffId;

    g.setFont (getFittedButtonFont (button));
    g.setColour (button.findColour (colourId).withMultipliedAlpha (button.isEnabled() ? 1.0f : 0.5f));
    g.drawText (button.getButtonText(), button.getLocalBounds().reduced (buttonTextInset, 0),
                juce::Justification::centred, false);
}
