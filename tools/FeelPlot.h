#pragma once

#include "FeelFit.h"

#include <juce_graphics/juce_graphics.h>

namespace halvestra::host
{
    /** One picture of what a take taught, drawn without a screen: per learned note a panel of
        velocity (across) against offset (up), with the hits as dots, the fitted curve and the
        random band around it. */
    juce::Image drawFeelPlot (const std::vector<NoteFeel>& learned, const std::vector<Hit>& hits);
}
