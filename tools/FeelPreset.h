#pragma once

#include "learn/FeelFit.h"

#include <juce_core/juce_core.h>

#include <optional>

namespace halvestra::host
{
    /** The plug-in's state with every learned note's settings, and every other setting as a
        preset to merge into has it (or at its default), written by the plug-in itself, so that a
        host, the editor's "load" and `render --preset` all read it. */
    juce::MemoryBlock makeFeelPreset (const std::vector<learn::NoteFeel>& learned,
                                      const std::optional<juce::MemoryBlock>& mergeInto = {});
}
