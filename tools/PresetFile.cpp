/*
 * Turns the outcome of the editor's preset reader into either the state or an error text.
 */
#include "PresetFile.h"
#include "gui/PresetFiles.h"

namespace halvestra::host
{
    std::optional<juce::MemoryBlock> readPresetFile (const juce::File& file, juce::String& error)
    {
        // Tested before reading, so that a missing file gets its own message with the full path.
        if (! file.existsAsFile())
        {
            error = "no such preset file: " + file.getFullPathName();
            return {};
        }

        juce::MemoryBlock state;

        switch (presets::readPreset (file, state))
        {
            case presets::ReadResult::preset:
                return state;
            case presets::ReadResult::unreadable:
                error = "Could not read " + file.getFileName();
                break;
            case presets::ReadResult::notAPreset:
                error = file.getFileName() + " is not a Halvestra preset";
                break;
        }

        // Reached only after a failed read, with error already set.
        return {};
    }
}
