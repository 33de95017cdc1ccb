#include "FeelPreset.h"
#include "plugin/ParameterLayout.h"
#include "plugin/PluginProcessor.h"

namespace halvestra::host
{
    juce::MemoryBlock makeFeelPreset (const std::vector<NoteFeel>& learned)
    {
        HalvestraAudioProcessor processor;

        for (const auto& feel : learned)
            setNoteParameters (processor.getParameterTree(), feel.note, feel.settings);

        juce::MemoryBlock state;
        processor.getStateInformation (state);
        return state;
    }
}
