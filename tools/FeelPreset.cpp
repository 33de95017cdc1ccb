/*
 * Loads an optional preset into a temporary processor, writes the learned settings over it and
 * returns the processor's saved state.
 */
#include "FeelPreset.h"
#include "plugin/ParameterLayout.h"
#include "plugin/PluginProcessor.h"

namespace halvestra::host
{
    juce::MemoryBlock makeFeelPreset (const std::vector<learn::NoteFeel>& learned,
                                      const std::optional<juce::MemoryBlock>& mergeInto)
    {
        HalvestraAudioProcessor processor;

        if (mergeInto.has_value())
            processor.setStateInformation (mergeInto->getData(), (int) mergeInto->getSize());

        // Must follow the restore, which could otherwise overwrite the learned settings.
        for (const auto& feel : learned)
            setNoteParameters (processor.getParameterTree(), feel.note, feel.settings);

        juce::MemoryBlock state;
        processor.getStateInformation (state);
        return state;
    }
}
