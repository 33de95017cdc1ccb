/*
 * Creates fonts and measures text through the interface the JUCE major version offers: FontOptions
 * and GlyphArrangement from 8 on, the Font constructors and getStringWidthFloat before that.
 * Keeping the version checks here spares the drawing code from repeating them.
 */
#include "Fonts.h"

namespace halvestra::editor
{
    juce::Font makeFont (float height, bool bold)
    {
        const auto style = bold ? juce::Font::bold : juce::Font::plain;
#if JUCE_MAJOR_VERSION >= 8
        return juce::Font (juce::FontOptions (height, style));
#else
        return juce::Font (height, style);
#endif
    }

    juce::Font makeMonospacedFont (float height)
    {
#if JUCE_MAJOR_VERSION >= 8
        return juce::Font (juce::FontOptions (juce::Font::getDefaultMonospacedFontName(), height, juce::Font::plain));
#else
        return juce::Font (juce::Font::getDefaultMonospacedFontName(), height, juce::Font::plain);
#endif
    }

    float stringWidth (const juce::Font& font, const juce::String& text)
    {
#if JUCE_MAJOR_VERSION >= 8
        return juce::GlyphArrangement::getStringWidth (font, text);
#else
        return font.getStringWidthFloat (text);
#endif
    }
}
