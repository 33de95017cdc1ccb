#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace halvestra::host
{
    /** What a host sees of the module, as readable text: identity, buses, MIDI, programs,
        parameters and the groove its state holds. */
    juce::String describeModule (juce::AudioPluginInstance& instance, const juce::PluginDescription& description);

    /** Every one of the plug-in's own parameters, a line each: its ID, VST3 id, name, range and default. */
    juce::String describeParameters (juce::AudioPluginInstance& instance);
}
