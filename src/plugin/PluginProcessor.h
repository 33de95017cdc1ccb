#pragma once

#include "DrawSeedExtension.h"
#include "HostTiming.h"
#include "ParameterLayout.h"
#include "PluginState.h"
#include "SettingsStore.h"
#include "engine/EventQueue.h"
#include "model/DrawGenerator.h"
#include "model/GuiParams.h"
#include "model/TimeStamp.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>

// Under the RealtimeSanitizer build the audio-thread entry point is marked
// non-blocking, so anything it reaches that may allocate or block is reported.
#if HALVESTRA_REALTIME_SANITIZER
#define HALVESTRA_NONBLOCKING [[clang::nonblocking]]
#else
#define HALVESTRA_NONBLOCKING
#endif

/** The plug-in as the host sees it. Every incoming MIDI event leaves one beat later at the
    host's tempo; a note is moved further by the delay model from its note's settings. */
class HalvestraAudioProcessor final : public juce::AudioProcessor
#if JUCE_MAJOR_VERSION < 8
    // JUCE 7 finds a plug-in's VST3 additions by asking the processor itself for them.
    ,
                                      public juce::VST3ClientExtensions
#endif
{
public:
    using DrawSource = int (*)();

    HalvestraAudioProcessor();
    ~HalvestraAudioProcessor() override;

    const juce::String getName() const override;

    void prepareToPlay (double newSampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;

    using AudioProcessor::processBlock;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) HALVESTRA_NONBLOCKING override;

    /** While the host bypasses the plug-in, events in flight still leave at their due time and
        incoming events pass at once, each behind any queued event of its own channel and key. */
    using AudioProcessor::processBlockBypassed;
    void processBlockBypassed (juce::AudioBuffer<float>& buffer,
                               juce::MidiBuffer& midiMessages) HALVESTRA_NONBLOCKING override;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    //==============================================================================
    int64_t getCurrentSamplePosition() const noexcept { return currentSamplePosition; }
    size_t getNumScheduledMessages() const noexcept { return scheduledMessages.size(); }

    /** Queues one incoming event that arrived at an absolute position of the clock. */
    void onMidiReceived (const juce::MidiMessage& message, int64_t samplePosition);
    void scheduleMidiMessage (const juce::MidiMessage& message, int64_t samplePosition);
    void flushScheduledMidiMessages (int64_t blockStartPosition, int numSamples, juce::MidiBuffer& midiOut);

    int64_t calculateDelayTime (const TimeStamp& stamp, const GuiParams& params);
    double getOneBeat();
    int getVelocityScale() const noexcept;
    int getC1Mode() const noexcept;
    int generateRandomMs (int a, int b);

    /** Replaces the instance's own generator as the source of draws (tests give known draws);
        nullptr goes back to the generator. */
    void setDrawSource (DrawSource source) noexcept { drawSource = source; }

    /** Starts the instance's own draws afresh from a seed, from the next block on, so that a render
        can be repeated. Any thread. */
    void seedDraws (uint64_t seed) noexcept;

#if JUCE_MAJOR_VERSION >= 8
    juce::VST3ClientExtensions* getVST3ClientExtensions() override
    {
        return &componentExtensions;
    }
#else
    int32_t queryIAudioProcessor (const Steinberg::TUID iid, void** obj) override
    {
        return componentExtensions.queryIAudioProcessor (iid, obj);
    }
#endif

    /** Every note's settings as the parameters hold them now. */
    halvestra::SettingsStore::Records makeGuiParamsByNote() const;

    /** Makes the audio thread take every note's settings afresh from the next block on. */
    void rebuildGuiParamsByNote();

    /** The settings the audio thread uses for a note, or the default record for any other key. */
    GuiParams getGuiParamsForNote (int key) const;

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();
    int getParamValue (const juce::String& paramID) const;

    juce::AudioProcessorValueTreeState& getParameterTree() noexcept
    {
        return parameterTree;
    }

    static constexpr size_t queueReserve = 8192;

private:
    int64_t dueOf (const uint8_t* bytes, int numBytes, int64_t arrival, double beatMs, bool c1Mode);
    int64_t delayFor (const TimeStamp& stamp, const GuiParams& params, double beatMs);
    void process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages,
                  bool bypassed) HALVESTRA_NONBLOCKING;
    void queueDelayed (const juce::MidiBuffer& arrivals, int64_t blockStart);
    void queueUndelayed (const juce::MidiBuffer& arrivals, int64_t blockStart);
    void clearOutputChannels (juce::AudioBuffer<float>& buffer) noexcept;

    juce::AudioProcessorValueTreeState parameterTree;
    halvestra::SettingsStore guiParamsByNote { parameterTree };
    halvestra::PluginState state { parameterTree };
    halvestra::EventQueue scheduledMessages;
    halvestra::BeatLength beatLength;
    double sampleRate = 44100.0;
    int64_t currentSamplePosition = 0;

    juce::AudioParameterChoice* velocityScaleChoice = nullptr;
    juce::AudioParameterChoice* c1ModeChoice = nullptr;
    halvestra::DrawGenerator draws { halvestra::DrawGenerator::freshSeed() };
    DrawSource drawSource = nullptr;
    std::atomic<uint64_t> pendingDrawSeed { 0 };
    std::atomic<bool> drawSeedPending { false };
    halvestra::ComponentExtensions componentExtensions { [this] (uint64_t seed) { seedDraws (seed); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HalvestraAudioProcessor)
};
