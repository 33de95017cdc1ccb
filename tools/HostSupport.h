#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <optional>
#include <vector>

// Host-side helpers: load the built module through JUCE's VST3 hosting exactly
// as a DAW does, describe it, and run MIDI files through it.
namespace halvestra::host
{
    //==============================================================================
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

    /** What a host sees of the module, as readable text. */
    juce::String describeModule (juce::AudioPluginInstance& instance, const juce::PluginDescription& description);

    /** The hosted parameter whose string ID (by its derived number) or display name is `idOrName`. */
    juce::AudioProcessorParameter* findHostedParameter (juce::AudioPluginInstance& instance, const juce::String& idOrName);

    /** A parameter of a hosted instance and the normalised value an "ID=VALUE" setting gives it. */
    struct HostedSetting
    {
        juce::AudioProcessorParameter* parameter = nullptr;
        float normalisedValue = 0.0f;
    };

    /** Reads "ID=VALUE" (VALUE in the parameter's own units); on failure `error` says why. */
    std::optional<HostedSetting> parseSetting (juce::AudioPluginInstance& instance, const juce::String& assignment,
                                               juce::String& error);

    /** Sets "ID=VALUE" through the host interface, as a host's own controls do. */
    bool applySetting (juce::AudioPluginInstance& instance, const juce::String& assignment, juce::String& error);

    /** Wraps the plug-in's own state blob the way JUCE's hosted VST3 instance expects it. */
    juce::MemoryBlock wrapComponentState (const juce::MemoryBlock& pluginState);

    /** Takes the plug-in's own state blob out of a hosted instance's saved state. */
    juce::MemoryBlock unwrapComponentState (const juce::MemoryBlock& hostState);

    //==============================================================================
    /** Seconds and ticks of a MIDI file, both ways, and the tempo in force at any time. */
    class TempoMap
    {
    public:
        TempoMap (const juce::MidiFile& file, std::optional<double> fixedTempo);

        double secondsAtTick (double tick) const;
        double tickAtSeconds (double seconds) const;
        double tempoAtSeconds (double seconds) const;
        double slowestTempo() const;

        /** Where the tempo changes, in seconds from the start. */
        std::vector<double> tempoChangeSeconds() const;

    private:
        struct Segment
        {
            double startTick;
            double startSeconds;
            double secondsPerTick;
            double bpm;
        };

        std::vector<Segment> segments;
    };

    /** A play head that reports the tempo map's tempo at the current position. */
    class TempoMapPlayHead final : public juce::AudioPlayHead
    {
    public:
        TempoMapPlayHead (const TempoMap& map, double sampleRate);

        void setPosition (int64_t samplePosition) noexcept { position = samplePosition; }
        juce::Optional<PositionInfo> getPosition() const override;

    private:
        const TempoMap& tempoMap;
        double rate;
        int64_t position = 0;
    };

    //==============================================================================
    /** A setting the host makes while playing, as an automation lane does. */
    struct AutomationPoint
    {
        int64_t samplePosition = 0;
        HostedSetting setting;
    };

    struct RenderOptions
    {
        double sampleRate = 48000.0;
        int blockSize = 512;
        std::optional<double> tempo;
        std::vector<AutomationPoint> automation;
    };

    struct RenderedEvent
    {
        juce::MidiMessage message;
        int64_t inSample = -1;
        int64_t outSample = -1;
    };

    struct RenderResult
    {
        std::vector<RenderedEvent> events;   // paired in → out, in order of leaving
        int eventsIn = 0;
        int eventsOut = 0;
        juce::MidiFile output;
    };

    /** Reads a Standard MIDI File; on failure `error` says why. */
    bool readMidiFile (const juce::File& file, juce::MidiFile& result, juce::String& error);

    /** Plays the file's events through a prepared-on-demand instance block by block and collects what leaves.
        Blocks are cut so that every automation point, every tempo change and every event that
        the host passes as a parameter change (controllers, pitch-bend, channel pressure) falls on
        a block's first sample: each then reaches the plug-in exactly at its own sample. */
    RenderResult renderThrough (juce::AudioPluginInstance& instance, const juce::MidiFile& input, const RenderOptions& options);

    /** The table (one row per event) and the one-line summary. */
    juce::String formatRenderReport (const RenderResult& result, double sampleRate);
}
