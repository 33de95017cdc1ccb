// The editor's preset load, on arbitrary file contents written to a real file.

#include "PluginEditor.h"
#include "PluginProcessor.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static juce::ScopedJuceInitialiser_GUI juceInitialiser;
    static HalvestraAudioProcessor processor;
    static HalvestraAudioProcessorEditor editor (processor);
    static const juce::TemporaryFile presetFile (".preset");

    if (! presetFile.getFile().replaceWithData (data, size))
        return 0;

    editor.presetChosenForLoad (presetFile.getFile());

    if (editor.getNoteEditors().size() != 12)
        __builtin_trap();

    return 0;
}
