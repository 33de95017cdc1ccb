#pragma once

#include <juce_graphics/juce_graphics.h>

namespace halvestra::host
{
    /** The pages of the editor's notes: twelve rows each, the last one ending on note 127. */
    constexpr int lastEditorPage = 10;

    /** The plug-in's own editor, made by its processor and drawn without a display, on a page
        (0 to 10) at a velocity scale (127 or 100). */
    juce::Image drawEditorSnapshot (int page, int velocityScale);

    /** The notes a page shows: "notes 36 to 47, C1 to B1". */
    juce::String describeEditorPage (int page);
}
