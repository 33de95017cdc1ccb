#pragma once

#include <juce_graphics/juce_graphics.h>

namespace halvestra::editor
{
    /** A font of the default typeface, made the same way on JUCE 7 and JUCE 8. */
    juce::Font makeFont (float height, bool bold = false);

    /** The platform's monospaced typeface at a height, for text laid out in columns. */
    juce::Font makeMonospacedFont (float height);

    /** The width of a text in a font, as the layout measures it. */
    float stringWidth (const juce::Font& font, const juce::String& text);
}
