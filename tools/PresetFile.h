#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace halvestra::host
{
    /** A preset file named on the command line, or nothing with the editor's own message in
        `error`: "Could not read NAME" or "NAME is not a Halvestra preset". */
    std::optional<juce::MemoryBlock> readPresetFile (const juce::File& file, juce::String& error);
}
