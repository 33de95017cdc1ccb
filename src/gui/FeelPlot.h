#pragma once

#include "learn/FeelFit.h"

#include <juce_graphics/juce_graphics.h>

namespace halvestra::editor
{
    /** One picture of what a take taught, drawn without a screen: per learned note a panel of
        velocity (across) against offset (up, late; down, early), on one scale for all panels, with
        the hits as dots (hollow where left out), the fitted curve and the random band around it;
        each panel's title names the drum, the shape chosen and its errors. */
    juce::Image drawFeelPlot (const std::vector<learn::NoteFeel>& learned, const std::vector<learn::Hit>& hits);
}
