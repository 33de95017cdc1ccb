#pragma once

#include "DrawSeedExtension.h"
#include "HostTiming.h"
#include "ParameterLayout.h"
#include "PluginState.h"
#include "SettingsStore.h"
#include "engine/EventQueue.h"
#include "model/DelayPolicy.h"
#include "model/GuiParams.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>

// Under the RealtimeSanitizer build the audio-thread entry point is marked
// non-blocking, so anything it reaches that may allocate or block is reported.
#if HALVESTRA_REALTIME_SANITIZER
#define HALVESTRA_NONBLOCKING [[clang::nonblocking]]
#else
#define HALVESTRA_NONBLOCKING
#endif

namespace halvestra
{
#if JUCE_MAJOR_VERSION < 8
    /** JUCE 7 finds a plug-in's VST3 additions by asking the processor itself for them. */
    using ExtensionsBase = juce::VST3ClientExtensions;
#else
    struct NoExtensionsBase
    {
    };
    using ExtensionsBase = NoExtensionsBase;
#endif

    namespace test
    {
        struct ProcessorProbe;
    }
}

/** The plug-in as the host sees it. Every incoming MIDI event leaves one beat later at the
    host's tempo; a note is moved further by the delay model from its note's settings. */
class HalvestraAudioProcessor final : public juce::AudioProcessor, public halvestra::ExtensionsBase
{
public:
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

    //==============================================================================
    /** The velocity scale the editor shows velocities in: 100 or 127. */
    int getVelocityScale() const noexcept;

    /** Whether every note uses the settings of note 36. */
    bool getC1Mode() const noexcept;

    /** The tempo of the last block, in BPM (see readBlockPosition), or 0 before the first. Any thread. */
    double getLastHostTempo() const noexcept
    {
        return lastHostTempo.load (std::memory_order_relaxed);
    }

    /** Starts the instance's own draws afresh from a seed, from the next block on, so that a render
        can be repeated. Any thread. */
    void seedDraws (uint64_t seed) noexcept;

    /** Sync as last set (see SyncSettings). */
    halvestra::SyncSettings getSync() const noexcept
    {
        return guiParamsByNote.getSync();
    }

    /** Sets sync from the next block on; the latency it reports follows on the message thread. */
    void setSync (const halvestra::SyncSettings& settings);

    /** Repeat as last set (see RepeatSettings). */
    halvestra::RepeatSettings getRepeat() const noexcept
    {
        return guiParamsByNote.getRepeat();
    }

    /** Sets repeat from the next block on. Any thread. */
    void setRepeat (const halvestra::RepeatSettings& settings) noexcept
    {
        guiParamsByNote.setRepeat (settings);
    }

    /** The groove as last set (see GrooveSettings). Any thread but the audio thread. */
    halvestra::GrooveSettings getGroove() const
    {
        return guiParamsByNote.getGroove();
    }

    /** Sets the groove from the next block on. Any thread but the audio thread. */
    void setGroove (const halvestra::GrooveSettings& settings)
    {
        guiParamsByNote.setGroove (settings);
    }

    /** The note whose current settings, its groove's included, can pull it earliest. Any thread but
        the audio thread. */
    halvestra::EarliestNote findEarliestNote() const
    {
        return halvestra::earliestNote (guiParamsByNote.readParameters(), getC1Mode(), getGroove());
    }

    /** Which view of the notes the editor shows, kept while the plug-in lives (not in its state),
        so that the editor reopens as it was closed. Message thread. */
    enum class NotesView
    {
        numbers,
        curves
    };

    NotesView getEditorNotesView() const noexcept
    {
        return editorNotesView;
    }

    void setEditorNotesView (NotesView view) noexcept
    {
        editorNotesView = view;
    }

    /** Makes the audio thread take every note's settings afresh from the next block on. */
    void rebuildGuiParamsByNote();

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    juce::AudioProcessorValueTreeState& getParameterTree() noexcept
    {
        return parameterTree;
    }

    /** The events in flight the queue holds room for before it grows. */
    static constexpr size_t queueReserve = 8192;

private:
    NotesView editorNotesView = NotesView::numbers;

    // What tests, benchmarks and fuzz targets look at from outside.
    friend struct halvestra::test::ProcessorProbe;

    int64_t getCurrentSamplePosition() const noexcept
    {
        return currentSamplePosition;
    }
    double getOneBeat();
    halvestra::NoteRecords makeGuiParamsByNote() const;
    GuiParams getGuiParamsForNote (int key) const;
    int getParamValue (const juce::String& paramID) const;

    void process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages,
                  bool bypassed) HALVESTRA_NONBLOCKING;
    void queueDelayed (const juce::MidiBuffer& arrivals, int64_t blockStart);
    void queueUndelayed (const juce::MidiBuffer& arrivals, int64_t blockStart);
    void flushScheduledMidiMessages (int64_t blockStartPosition, int numSamples, juce::MidiBuffer& midiOut);
    void clearOutputChannels (juce::AudioBuffer<float>& buffer) noexcept;

    /** Reports sync's latency at the rate the host last set: at once on the message thread, from
        any other thread through it. */
    void announceLatency();
    void reportLatencyAt (double rate);

    /** Runs a function on the message thread, at most once for any number of calls before it runs. */
    struct OnMessageThread final : public juce::AsyncUpdater
    {
        explicit OnMessageThread (std::function<void()> functionToRun)
            : function (std::move (functionToRun))
        {
        }

        ~OnMessageThread() override { cancelPendingUpdate(); }
        void handleAsyncUpdate() override { function(); }

        std::function<void()> function;
    };

    juce::AudioProcessorValueTreeState parameterTree;
    halvestra::SettingsStore guiParamsByNote { parameterTree };
    halvestra::PluginState state { *this };
    halvestra::EventQueue scheduledMessages;
    halvestra::BeatLength beatLength;
    double lastSupportedTempo = halvestra::defaultTempoBpm; // what a block takes when the host's tempo is none of ours
    halvestra::DelayPolicy delays;
    bool grooveWasOn = false; // in the last block, so that one after the groove was off starts afresh
    double sampleRate = 44100.0;
    int64_t currentSamplePosition = 0;

    // The rate of the last preparation, for sync's latency: the message thread reads it while the
    // host may be preparing the plug-in on another. The lock keeps a report from the message thread
    // and one from a preparation apart (never taken by the audio thread); recursive, because a
    // host may answer the change announced inside a report by preparing the plug-in again.
    std::atomic<double> preparedRate { 0.0 };
    std::atomic<double> lastHostTempo { 0.0 };
    std::recursive_mutex latencyReportLock;

    juce::AudioParameterChoice* velocityScaleChoice = nullptr;
    juce::AudioParameterChoice* c1ModeChoice = nullptr;
    std::atomic<uint64_t> pendingDrawSeed { 0 };
    std::atomic<bool> drawSeedPending { false };
    halvestra::ComponentExtensions componentExtensions { [this] (uint64_t seed) { seedDraws (seed); } };

    // Last, so that it goes first and no report comes after the rest of the processor is gone.
    OnMessageThread latencyReport { [this] { reportLatencyAt (preparedRate.load()); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HalvestraAudioProcessor)
};
