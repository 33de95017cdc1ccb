#include "PluginProcessor.h"
#include "HostTiming.h"
#include "MidiBufferOutput.h"
#include "PluginState.h"
#include "ScopedDenormalFlush.h"
#include "StateBlob.h"

#include <algorithm>
#include <array>

namespace
{
    // The queue's window holds two seconds: a beat at 60 BPM with the largest offset, and most
    // slower tempos; a beat at a slower one still waits correctly, only beyond the window.
    int64_t queueWindowFor (double sampleRate) noexcept
    {
        return (int64_t) std::clamp (sampleRate * 2.0, 32768.0, 2097152.0);
    }

    // The parameter's own value: it is set before any listener hears of a change, so an
    // editor that reacts to the change at once already reads the new choice.
    bool isOn (const juce::AudioParameterChoice* choice) noexcept
    {
        return choice != nullptr && choice->getIndex() == halvestra::choiceIndexOn;
    }
}

//==============================================================================
HalvestraAudioProcessor::HalvestraAudioProcessor()
    : AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameterTree (*this, nullptr, halvestra::stateBlob::rootName, createParameterLayout())
{
    velocityScaleChoice = dynamic_cast<juce::AudioParameterChoice*> (
        parameterTree.getParameter (halvestra::velocityScaleChoiceId));
    c1ModeChoice = dynamic_cast<juce::AudioParameterChoice*> (parameterTree.getParameter (halvestra::c1ModeChoiceId));
    jassert (velocityScaleChoice != nullptr && c1ModeChoice != nullptr);

    scheduledMessages.reserve (queueReserve);
}

HalvestraAudioProcessor::~HalvestraAudioProcessor() = default;

const juce::String HalvestraAudioProcessor::getName() const
{
    return "Halvestra";
}

void HalvestraAudioProcessor::prepareToPlay (double newSampleRate, int)
{
    // Events still waiting keep the time they had left, on the new clock and at the new rate.
    const auto rateRatio = sampleRate > 0.0 ? newSampleRate / sampleRate : 1.0;
    scheduledMessages.moveOntoNewClock (currentSamplePosition, rateRatio, queueWindowFor (newSampleRate));
    scheduledMessages.reserve (queueReserve);

    sampleRate = newSampleRate;
    currentSamplePosition = 0;
    delays.resetTimeline();
    rebuildGuiParamsByNote();
    guiParamsByNote.refresh();

    // Sync's latency in samples at the new rate, set while the host prepares the plug-in, which
    // then reads it: a new value, never a switch to none and back.
    preparedRate.store (newSampleRate);
    reportLatencyAt (newSampleRate);
}

void HalvestraAudioProcessor::releaseResources()
{
}

double HalvestraAudioProcessor::getTailLengthSeconds() const
{
    return 0.0;
}
bool HalvestraAudioProcessor::acceptsMidi() const
{
    return true;
}
bool HalvestraAudioProcessor::producesMidi() const
{
    return true;
}
bool HalvestraAudioProcessor::isMidiEffect() const
{
    return false;
}

bool HalvestraAudioProcessor::hasEditor() const
{
    return true;
}

int HalvestraAudioProcessor::getNumPrograms()
{
    return 1;
}
int HalvestraAudioProcessor::getCurrentProgram()
{
    return 0;
}
void HalvestraAudioProcessor::setCurrentProgram (int)
{
}

const juce::String HalvestraAudioProcessor::getProgramName (int index)
{
    // VST3 hosts see the single program as a list of one, and validators refuse a nameless one.
    return index == 0 ? juce::String ("Default") : juce::String();
}

void HalvestraAudioProcessor::changeProgramName (int, const juce::String&)
{
}

bool HalvestraAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto mainOutput = layouts.outputBuses.isEmpty() ? juce::AudioChannelSet()
                                                          : layouts.outputBuses.getReference (0);

    if (mainOutput == juce::AudioChannelSet::mono())
        return true;

    return mainOutput == juce::AudioChannelSet::stereo();
}

//==============================================================================
// One body for both entry points, inlined into each, as the hottest path of the plug-in.
forcedinline void HalvestraAudioProcessor::process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages,
                                                    bool bypassed) HALVESTRA_NONBLOCKING
{
    const halvestra::ScopedDenormalFlush noDenormals;
    clearOutputChannels (buffer);

    // Whatever the host or the editor changed before this block applies to all of its events.
    guiParamsByNote.refresh();

    if (drawSeedPending.load (std::memory_order_relaxed) && drawSeedPending.exchange (false))
        delays.reseed (pendingDrawSeed.load());

    const auto blockStart = currentSamplePosition;

    if (bypassed)
        queueUndelayed (midiMessages, blockStart);
    else
        queueDelayed (midiMessages, blockStart);

    // Every event is queued before anything is written back, so the host's buffer serves as the output.
    midiMessages.clear();
    flushScheduledMidiMessages (blockStart, buffer.getNumSamples(), midiMessages);
    currentSamplePosition += buffer.getNumSamples();
}

void HalvestraAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer,
                                            juce::MidiBuffer& midiMessages) HALVESTRA_NONBLOCKING
{
    process (buffer, midiMessages, false);
}

void HalvestraAudioProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer,
                                                    juce::MidiBuffer& midiMessages) HALVESTRA_NONBLOCKING
{
    process (buffer, midiMessages, true);
}

void HalvestraAudioProcessor::queueDelayed (const juce::MidiBuffer& arrivals, int64_t blockStart)
{
    // The host's play head describes the whole block, and its choices hold for all of it. In sync
    // mode an offset is added to the headroom the host compensates, and the beat is not used.
    const auto hostRate = getSampleRate();
    const auto position = halvestra::readBlockPosition (getPlayHead(), hostRate, lastSupportedTempo);
    lastHostTempo.store (position.bpm, std::memory_order_relaxed);

    if (position.bpm > 0.0)
        lastSupportedTempo = position.bpm;

    const auto& sync = guiParamsByNote.currentSync();
    const auto& repeat = guiParamsByNote.currentRepeat();
    const auto& groove = guiParamsByNote.currentGroove();
    const auto base = sync.on ? halvestra::DelayBase { (double) sync.headroomMs, true }
                              : halvestra::DelayBase { beatLength.at (position.bpm), false };

    if (groove.on && ! grooveWasOn)
        delays.forgetGrooveOffsets();

    grooveWasOn = groove.on;

    const auto timeline = repeat.on || groove.on ? halvestra::timelineOf (position, hostRate)
                                                 : halvestra::TimelinePosition {};
    const halvestra::BlockTiming block { base,
                                         sampleRate,
                                         guiParamsByNote.isC1ModeOn(),
                                         timeline,
                                         blockStart,
                                         repeat.on,
                                         repeat.seed,
                                         halvestra::GroovePlay::of (groove,
                                                                    halvestra::TimelineDraws::tickOf (timeline, 0)) };
    const auto& records = guiParamsByNote.getRecords();

    // A few events at a time: first every due position (whose arithmetic the processor can then
    // overlap from one event to the next), then the queue.
    struct Arrived
    {
        const uint8_t* data;
        int numBytes;
        int64_t due;
    };

    std::array<Arrived, 32> arrived;
    auto event = arrivals.cbegin();
    const auto lastEvent = arrivals.cend();

    while (event != lastEvent)
    {
        size_t count = 0;

        for (; count < arrived.size() && event != lastEvent; ++count, ++event)
        {
            const auto metadata = *event;
            const auto due = delays.dueOf (metadata.data, metadata.numBytes, blockStart + metadata.samplePosition,
                                           block, records);
            arrived[count] = { metadata.data, metadata.numBytes, due };
        }

        for (size_t i = 0; i < count; ++i)
            scheduledMessages.push (arrived[i].due, arrived[i].data, arrived[i].numBytes);
    }
}

void HalvestraAudioProcessor::queueUndelayed (const juce::MidiBuffer& arrivals, int64_t blockStart)
{
    // In sync mode the latency the host compensates stays, so that bypassed events keep their
    // place on its timeline. Through the queue all the same, which keeps every event behind
    // those of its key still waiting.
    const auto latency = guiParamsByNote.currentSync().latencySamples (sampleRate);

    for (const auto metadata : arrivals)
        scheduledMessages.push (blockStart + metadata.samplePosition + latency, metadata.data, metadata.numBytes);
}

void HalvestraAudioProcessor::clearOutputChannels (juce::AudioBuffer<float>& buffer) noexcept
{
    const auto lastChannel = std::min (getTotalNumOutputChannels(), buffer.getNumChannels());

    for (auto channel = getTotalNumInputChannels(); channel < lastChannel; ++channel)
        buffer.clear (channel, 0, buffer.getNumSamples());
}

void HalvestraAudioProcessor::flushScheduledMidiMessages (int64_t blockStartPosition, int numSamples,
                                                          juce::MidiBuffer& midiOut)
{
    halvestra::appendStagedEvents (midiOut, scheduledMessages.writeDue (blockStartPosition, numSamples));
}

//==============================================================================
double HalvestraAudioProcessor::getOneBeat()
{
    return halvestra::oneBeatMs (getPlayHead(), getSampleRate(), lastSupportedTempo);
}

void HalvestraAudioProcessor::seedDraws (uint64_t seed) noexcept
{
    pendingDrawSeed.store (seed);
    drawSeedPending.store (true);
}

int HalvestraAudioProcessor::getVelocityScale() const noexcept
{
    return isOn (velocityScaleChoice) ? halvestra::velocityScaleOn : halvestra::velocityScaleOff;
}

bool HalvestraAudioProcessor::getC1Mode() const noexcept
{
    return isOn (c1ModeChoice);
}

//==============================================================================
halvestra::NoteRecords HalvestraAudioProcessor::makeGuiParamsByNote() const
{
    return guiParamsByNote.readParameters();
}

void HalvestraAudioProcessor::rebuildGuiParamsByNote()
{
    guiParamsByNote.markAllNotesChanged();
}

GuiParams HalvestraAudioProcessor::getGuiParamsForNote (int key) const
{
    return guiParamsByNote.getRecord (key);
}

juce::AudioProcessorValueTreeState::ParameterLayout HalvestraAudioProcessor::createParameterLayout()
{
    return halvestra::makeParameterLayout();
}

int HalvestraAudioProcessor::getParamValue (const juce::String& paramID) const
{
    if (auto* intParameter = dynamic_cast<juce::AudioParameterInt*> (parameterTree.getParameter (paramID)))
        return intParameter->get();

    return 0;
}

//==============================================================================
void HalvestraAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    state.save (destData, guiParamsByNote.getModes());
}

void HalvestraAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // The audio thread keeps its settings until the whole state is in.
    const halvestra::SettingsStore::StateLoad loading (guiParamsByNote);

    if (const auto modes = state.load (data, sizeInBytes))
    {
        rebuildGuiParamsByNote();
        guiParamsByNote.setSync (modes->sync);
        guiParamsByNote.setRepeat (modes->repeat);
        guiParamsByNote.setGroove (modes->groove);
        announceLatency();
    }
}

void HalvestraAudioProcessor::setSync (const halvestra::SyncSettings& settings)
{
    guiParamsByNote.setSync (settings);
    announceLatency();
}

void HalvestraAudioProcessor::announceLatency()
{
    if (juce::MessageManager::existsAndIsCurrentThread())
        reportLatencyAt (preparedRate.load());
    else
        latencyReport.triggerAsyncUpdate();
}

void HalvestraAudioProcessor::reportLatencyAt (double rate)
{
    const std::scoped_lock reporting (latencyReportLock);
    const auto latency = getSync().latencySamples (rate);

    if (latency != getLatencySamples())
        setLatencySamples (latency);
}
