#pragma once

#include "model/GuiParams.h"
#include "model/ParamInfo.h"
#include "SettingsStore.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

/** An event waiting for its due sample on the plug-in's own clock. */
struct QueuedMidiMessage
{
    juce::MidiMessage message;
    int64_t samplePosition = 0;
    int pooledBytes = -1;    // a long system-exclusive message keeps its bytes in the processor's pool instead
};

/** What the delay model is told about one incoming event. */
struct TimeStamp
{
    bool isNote = false;
    int noteNumber = -1;
    int velocity = -1;
};

//==============================================================================
namespace halvestra
{
    constexpr int numParameters = 2 + numNotes * numParamsPerNote;

    /** "note" + number + suffix. */
    juce::String makeNoteParameterId (int noteNumber, int fieldIndex);

    /** The delay in ms that the three velocity breakpoints give for a velocity. */
    int breakpointDelayMs (int velocity, const GuiParams& params) noexcept;

    /** Maps a non-negative draw into the inclusive range between a and b (in either order). */
    int mapDrawToRange (int a, int b, int draw) noexcept;

    /** 0 for a non-positive rate, else ms / 1000 * sampleRate. */
    double msToSampleRate (double ms, double sampleRate) noexcept;

    /** The length of one beat in ms from a play head, 0 where the host gives no timing. */
    double oneBeatMs (juce::AudioPlayHead* playHead, double hostSampleRate);

    /** The whole delay in samples for an event, given the beat and the already drawn random amount. */
    int64_t delayInSamples (const TimeStamp& stamp, const GuiParams& params,
                            double beatMs, int randomMs, double sampleRate) noexcept;

    /** Describes an incoming event to the delay model; C1 mode makes every note use note 36. */
    TimeStamp makeTimeStamp (const juce::MidiMessage& message, bool c1Mode) noexcept;

    /** The XML inside a state blob, or nothing when the blob fails a check (as getXmlFromBinary)
        or its text is not valid UTF-8, which JUCE's XML parser would read past the end of. */
    std::unique_ptr<juce::XmlElement> readStateXml (const void* data, int sizeInBytes);

    /** Appends an event to a buffer whose events all lie at or before sampleOffset. */
    void appendInOrder (juce::MidiBuffer& buffer, const juce::MidiMessage& message, int sampleOffset);
    void appendInOrder (juce::MidiBuffer& buffer, const uint8_t* bytes, int numBytes, int sampleOffset);

    /** Calls create() while the message thread dispatches nothing: from another thread, under
        the message-manager lock; on the message thread itself, at once. */
    juce::AudioProcessor* createWhileMessageThreadWaits (const std::function<juce::AudioProcessor*()>& create);
}

//==============================================================================
namespace halvestra
{
    /** Byte storage for long system-exclusive messages, reserved before processing so
        that queueing them does not allocate on the audio thread. Messages are stored
        one after another in a ring and their space comes back in arrival order. */
    class SysexPool
    {
    public:
        void reserve (size_t numBytes, size_t numMessages);

        /** A handle to a copy of the bytes, or -1 when the pool has no room. */
        int store (const uint8_t* data, int size) noexcept;
        const uint8_t* getData (int handle) const noexcept   { return bytes.data() + entries[(size_t) handle].offset; }
        int getSize (int handle) const noexcept              { return (int) entries[(size_t) handle].size; }
        void release (int handle) noexcept;
        size_t getNumStored() const noexcept                 { return numLive; }

    private:
        struct Entry
        {
            size_t offset = 0;
            size_t size = 0;
            bool live = false;
        };

        std::vector<uint8_t> bytes;
        std::vector<Entry> entries;
        size_t firstEntry = 0, numEntries = 0, numLive = 0;
        size_t writePosition = 0;
    };
}

//==============================================================================
// Under the RealtimeSanitizer build the audio-thread entry point is marked
// non-blocking, so anything it reaches that may allocate or block is reported.
#if HALVESTRA_REALTIME_SANITIZER
 #define HALVESTRA_NONBLOCKING [[clang::nonblocking]]
#else
 #define HALVESTRA_NONBLOCKING
#endif

//==============================================================================
class HalvestraAudioProcessor final : public juce::AudioProcessor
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
    double getProcessorSampleRate() const noexcept { return sampleRate; }

    void onMidiReceived (const juce::MidiMessage& message, int64_t samplePosition);
    void scheduleMidiMessage (const juce::MidiMessage& message, int64_t samplePosition);
    void flushScheduledMidiMessages (int64_t blockStartPosition, int numSamples, juce::MidiBuffer& midiOut);
    size_t getNumScheduledMessages() const noexcept { return scheduledMessages.size(); }
    size_t getScheduledCapacity() const noexcept    { return scheduledSlots.capacity(); }

    int64_t calculateDelayTime (const TimeStamp& stamp, const GuiParams& params);
    double getOneBeat();
    int getVelocityScale() const noexcept;
    int getC1Mode() const noexcept;
    int generateRandomMs (int a, int b);

    /** Replaces the C library's rand() as the source of draws (tests give known draws). */
    void setDrawSource (DrawSource source) noexcept { drawSource = source != nullptr ? source : &std::rand; }

    /** Every note's settings as the parameters hold them now. */
    halvestra::SettingsStore::Records makeGuiParamsByNote() const;

    /** Makes the audio thread take every note's settings afresh from the next block on. */
    void rebuildGuiParamsByNote();

    /** The settings the audio thread uses for a note, or the default record for any other key. */
    GuiParams getGuiParamsForNote (int key) const;

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();
    int getParamValue (const juce::String& paramID) const;

    juce::AudioProcessorValueTreeState& getParameterTree() noexcept { return parameterTree; }

    static constexpr size_t queueReserve = 8192;
    static constexpr size_t sysexPoolBytes = 1 << 16;
    static constexpr size_t sysexPoolMessages = 1024;

private:
    int64_t keepKeyOrder (const juce::MidiMessage& message, int64_t duePosition) noexcept;
    void onLongMessageReceived (const uint8_t* data, int size, int64_t samplePosition);
    void enqueue (QueuedMidiMessage&& event);
    void reserveQueue (size_t numEvents);
    void moveQueueOntoNewClock (double newSampleRate);

    juce::AudioProcessorValueTreeState parameterTree;
    halvestra::SettingsStore guiParamsByNote { parameterTree };

    // The queue: a binary heap of small keys, ordered by due position and then by
    // arrival, over a store of slots that hold the events themselves.
    struct QueueKey
    {
        int64_t samplePosition;
        uint64_t arrivalAndSlot;   // arrival number in the high bits, slot index in the low ones
    };

    std::vector<QueueKey> scheduledMessages;
    std::vector<QueuedMidiMessage> scheduledSlots;
    std::vector<uint32_t> freeSlots;
    double sampleRate = 44100.0;
    int64_t currentSamplePosition = 0;

    juce::AudioParameterChoice* velocityScaleChoice = nullptr;
    juce::AudioParameterChoice* c1ModeChoice = nullptr;

    halvestra::SysexPool sysexPool;
    uint64_t nextArrival = 0;
    std::optional<double> beatOfThisBlock;
    std::array<int64_t, 16 * 128> lastNoteDue {};
    DrawSource drawSource = &std::rand;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HalvestraAudioProcessor)
};
