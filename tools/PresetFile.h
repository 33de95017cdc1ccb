#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace halvestra::host
{
    /** A preset file named on the command line, or nothing with what went wrong in `error`: that
        it does not exist (with its path), or the editor's own message ("Could not read NAME",
        "NAME is not a Halvestra preset"). */
    std::optional<juce::MemoryBlock> readPresetFile (const juce::File& file, juce::String& error);
}
