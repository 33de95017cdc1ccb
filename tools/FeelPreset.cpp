#include "FeelPreset.h"
#include "plugin/ParameterLayout.h"
#include "plugin/PluginProcessor.h"

namespace halvestra::host
{
    juce::MemoryBlock makeFeelPreset (const std::vector<NoteFeel>& learned)
    {
        HalvestraAudioProcessor processor;
        auto& parameters = processor.getParameterTree();

        for (const auto& feel : learned)
        {
            for (int field = 0; field < numParamsPerNote; ++field)
            {
                auto* parameter = parameters.getParameter (makeNoteParameterId (feel.note, field));
                parameter->setValueNotifyingHost (parameter->convertTo0to1 ((float) fieldOf (feel.settings, field)));
            }
        }

        juce::MemoryBlock state;
        processor.getStateInformation (state);
        return state;
    }
}
