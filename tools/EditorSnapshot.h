#pragma once

#include <juce_graphics/juce_graphics.h>

namespace halvestra::host
{
    /** The plug-in's own editor, made by its processor and drawn without a display, on an octave
        page (0 to 10) at a velocity scale (127 or 100). */
    juce::Image drawEditorSnapshot (int octave, int velocityScale);
}
