#pragma once

#include <juce_core/juce_core.h>

/** Preset files: the plug-in's state blob, byte for byte, in files the user names. */
namespace halvestra::presets
{
    /** "Halvestra/Presets" below the user's application-data folder. */
    juce::File getPresetFolder();

    /** Writes the blob beside the file and then moves it over the file, so that a failed
        save leaves an earlier preset of that name whole. */
    bool writePreset (const juce::File& file, const juce::MemoryBlock& state);

    enum class ReadResult
    {
        preset,
        unreadable,
        notAPreset
    };

    /** Reads a file and tells whether it holds a preset: a state blob with the plug-in's root and an
        element for each of its parameters, as every state the plug-in writes has. */
    ReadResult readPreset (const juce::File& file, juce::MemoryBlock& state);
}
