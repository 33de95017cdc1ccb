#pragma once

#include <juce_core/juce_core.h>

/** How the editor's fields turn stored values into text and typed text into stored values.
    Velocities are stored 0 to 127 and shown in the chosen scale (127 or 100); the arithmetic is
    single precision, rounded half to even. */
namespace halvestra::editor
{
    /** Shown value of a stored velocity p at scale s: (p / 127) * s. */
    int shownVelocity (int storedVelocity, int scale);

    /** Shown value of a stored velocity when a row is built: (s / 127) * p. */
    int shownVelocityAtRowConstruction (int storedVelocity, int scale);

    /** The center-velocity field shows 79 as 80 and 102 as 100 when a row is built. */
    int replaceCenterVelocity (int shown);

    /** The whole value a typed text stands for: read as a float, converted from the scale for velocities.
        A number far outside every range gives a value that every range rejects. */
    int committedValue (const juce::String& typedText, bool isVelocity, int scale);
}
