// The editor's preset load, on arbitrary file contents written to a real file.

#include "gui/PluginEditor.h"
#include "plugin/PluginProcessor.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

namespace
{
    /** Writes the input as the file anew. Replacing it through a renamed temporary, as
        File::replaceWithData does, or truncating it, has the file system write it to disk each time. */
    bool rewrite (const juce::File& file, const uint8_t* data, size_t size)
    {
        return file.deleteFile() && file.appendData (data, size);
    }
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // Kept for the whole run and never torn down: libFuzzer ends the process with
    // exit(), which would run JUCE's shutdown after its own static objects are gone.
    static auto* juceInitialiser = new juce::ScopedJuceInitialiser_GUI();
    static auto& processor = *new HalvestraAudioProcessor();
    static auto& editor = *new HalvestraAudioProcessorEditor (processor);
    static const auto& presetFile = *new juce::TemporaryFile (".preset");
    juce::ignoreUnused (juceInitialiser);

    if (! rewrite (presetFile.getFile(), data, size))
        return 0;

    editor.presetChosenForLoad (presetFile.getFile());

    if (editor.getNoteEditors().size() != 12)
        __builtin_trap();

    return 0;
}
