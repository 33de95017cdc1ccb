#pragma once

#include "model/ModeSettings.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

#include <memory>
#include <optional>

// What a host does with a loaded VST3 module: load it through JUCE's VST3 hosting exactly as
// a DAW does, find and set its parameters, and wrap its state the way the hosting keeps it.
namespace halvestra::host
{
    struct LoadedModule
    {
        std::unique_ptr<juce::AudioPluginInstance> instance;
        juce::PluginDescription description;
        juce::String error;

        explicit operator bool() const noexcept { return instance != nullptr; }
    };

    /** Loads the first plug-in of a VST3 bundle; on failure `error` says why. */
    LoadedModule loadModule (const juce::File& bundle, double sampleRate = 48000.0, int blockSize = 512);

    /** The number a VST3 host sees for one of the plug-in's own string parameter IDs. */
    juce::String vst3ParameterIdFor (const juce::String& parameterId);

    /** The plug-in's own parameters, the wrapper's bypass and its MIDI-CC parameters, counted apart. */
    struct ParameterCensus
    {
        juce::Array<juce::AudioProcessorParameter*> own;
        int bypass = 0;
        int midiControllers = 0;
    };

    ParameterCensus takeParameterCensus (juce::AudioPluginInstance& instance);

    /** The program names the module publishes through its VST3 unit info (what validators read). */
    juce::StringArray readUnitInfoProgramNames (juce::AudioPluginInstance& instance);

    /** The hosted parameter whose string ID (by its derived number) or display name is `idOrName`. */
    juce::AudioProcessorParameter* findHostedParameter (juce::AudioPluginInstance& instance,
                                                        const juce::String& idOrName);

    /** A parameter of a hosted instance and the normalised value an "ID=VALUE" setting gives it. */
    struct HostedSetting
    {
        juce::AudioProcessorParameter* parameter = nullptr;
        float normalisedValue = 0.0f;
    };

    /** Reads "ID=VALUE": VALUE in the parameter's own units, or for a choice one of its names
        ("on" or "off" for c1ModeChoice, "127" or "100" for velocityScaleChoice) or its index. ID is
        a parameter ID or display name; on failure `error` says why, suggesting the display name
        that a name with other spacing or case was meant to be. */
    std::optional<HostedSetting> parseSetting (juce::AudioPluginInstance& instance, const juce::String& assignment,
                                               juce::String& error);

    /** Sets "ID=VALUE" through the host interface, as a host's own controls do. */
    bool applySetting (juce::AudioPluginInstance& instance, const juce::String& assignment, juce::String& error);

    /** The latency a processor reports now: for a hosted VST3 module, what its audio processor
        answers when asked (its host hears of a change only later, on the message thread). */
    int reportedLatencySamples (juce::AudioProcessor& processor);

    /** Starts the hosted plug-in's random draws afresh from a seed, through the interface it offers
        on its VST3 component for that; false if it offers none. */
    bool seedDraws (juce::AudioPluginInstance& instance, uint64_t seed);

    /** Changes the hosted plug-in's modes (sync, repeat) through its state, as a state load does;
        false when its state cannot be read. Sync's latency follows at the next preparation, as after
        a host's re-activation. */
    bool applyModes (juce::AudioPluginInstance& instance, const std::function<void (ModeSettings&)>& change);

    /** The modes a processor's state holds: a hosted module's or the plug-in's own; nothing when
        its state cannot be read. */
    std::optional<ModeSettings> readModes (juce::AudioProcessor& processor);

    /** The plug-in's own state blob with its modes changed; empty when it cannot be read. */
    juce::MemoryBlock withModes (const juce::MemoryBlock& componentState,
                                 const std::function<void (ModeSettings&)>& change);

    /** The plug-in's own state blob with its sync settings replaced; empty when it cannot be read. */
    juce::MemoryBlock withSync (const juce::MemoryBlock& componentState, const SyncSettings& settings);

    /** Wraps the plug-in's own state blob the way JUCE's hosted VST3 instance expects it. */
    juce::MemoryBlock wrapComponentState (const juce::MemoryBlock& pluginState);

    /** Takes the plug-in's own state blob out of a hosted instance's saved state. */
    juce::MemoryBlock unwrapComponentState (const juce::MemoryBlock& hostState);
}
