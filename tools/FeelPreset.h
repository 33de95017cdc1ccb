#pragma once

#include "FeelFit.h"

#include <juce_core/juce_core.h>

namespace halvestra::host
{
    /** The plug-in's state with every learned note's settings and every other setting at its
        default, written by the plug-in itself, so that a host, the editor's "load" and
        `render --preset` all read it. */
    juce::MemoryBlock makeFeelPreset (const std::vector<NoteFeel>& learned);
}
