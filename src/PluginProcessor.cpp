#include "PluginProcessor.h"
#include "gui/PluginEditor.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

namespace halvestra
{
    juce::String makeNoteParameterId (int noteNumber, int fieldIndex)
    {
        return "note" + juce::String (noteNumber) + paramInfoTable[(size_t) fieldIndex].suffix;
    }

    int breakpointDelayMs (int velocity, const GuiParams& p) noexcept
    {
        const auto v = velocity;

        if (v == 0)
            return p.centerD;

        if (v >= p.highV && p.highV > p.centerV)
            return p.highD;

        // Integer division truncates toward zero, as the breakpoint rules require.
        if (v > p.centerV && p.highV > p.centerV)
            return p.centerD + ((p.highD - p.centerD) * (v - p.centerV)) / (p.highV - p.centerV);

        if (v == p.centerV)
            return p.centerD;

        if (v > p.lowV && p.centerV > p.lowV)
            return p.lowD + ((p.centerD - p.lowD) * (v - p.lowV)) / (p.centerV - p.lowV);

        return p.lowD;
    }

    int mapDrawToRange (int a, int b, int draw) noexcept
    {
        const auto lo = std::min (a, b);
        const auto hi = std::max (a, b);
        return lo + draw % (hi - lo + 1);
    }

    double msToSampleRate (double ms, double rate) noexcept
    {
        if (rate <= 0.0)
            return 0.0;

        return ms / 1000.0 * rate;
    }

    double oneBeatMs (juce::AudioPlayHead* playHead, double hostSampleRate)
    {
        if (playHead == nullptr)
            return 0.0;

        const auto position = playHead->getPosition();

        if (! position.hasValue())
            return 0.0;

        const auto tempo = position->getBpm().orFallback (120.0);

        if (tempo == 0.0 || hostSampleRate == 0.0)
            return 0.0;

        return (60.0 / tempo) * 1000.0;
    }

    int64_t delayInSamples (const TimeStamp& stamp, const GuiParams& params,
                            double beatMs, int randomMs, double rate) noexcept
    {
        auto total = beatMs;

        if (stamp.isNote)
        {
            const auto h = breakpointDelayMs (stamp.velocity, params);
            auto offset = (double) (randomMs + h) * (double) params.delayGain / 100.0;

            // A negative offset may pull a note earlier within the beat, never before its arrival.
            if (beatMs + offset < 0.0)
                offset = 0.0;

            total = beatMs + offset;
        }

        if (rate <= 0.0)
            return 0;

        return (int64_t) std::llround (msToSampleRate (total, rate));
    }

    std::unique_ptr<juce::XmlElement> readStateXml (const void* data, int sizeInBytes)
    {
        constexpr juce::uint32 magic = 0x21324356;

        if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != magic)
            return nullptr;

        const auto length = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));

        if (length <= 0)
            return nullptr;

        const auto* text = static_cast<const char*> (data) + 8;
        const auto textBytes = std::min (sizeInBytes - 8, length);

        if (! juce::CharPointer_UTF8::isValidString (text, textBytes))
            return nullptr;

        return juce::parseXML (juce::String::fromUTF8 (text, textBytes));
    }

    static int dataByte (const juce::MidiMessage& message, int index) noexcept
    {
        return index < message.getRawDataSize() ? (message.getRawData()[index] & 0x7f) : 0;
    }

    TimeStamp makeTimeStamp (const juce::MidiMessage& message, bool c1Mode) noexcept
    {
        TimeStamp stamp;

        if (message.isNoteOnOrOff())
        {
            stamp.isNote = true;
            stamp.noteNumber = c1Mode ? 36 : dataByte (message, 1);
            stamp.velocity = dataByte (message, 2);
        }

        return stamp;
    }

    void appendInOrder (juce::MidiBuffer& buffer, const juce::MidiMessage& message, int sampleOffset)
    {
        appendInOrder (buffer, message.getRawData(), message.getRawDataSize(), sampleOffset);
    }

    void appendInOrder (juce::MidiBuffer& buffer, const uint8_t* bytes, int numBytes, int sampleOffset)
    {
        if (numBytes <= 0 || numBytes > (int) std::numeric_limits<uint16_t>::max())
        {
            buffer.addEvent (bytes, numBytes, sampleOffset);
            return;
        }

        // MidiBuffer::addEvent searches from the front for its place, which makes
        // writing a block's events quadratic; every event here belongs at the end.
        auto& data = buffer.data;
        const auto start = data.size();
        data.insertMultiple (start, 0, (int) (sizeof (int32_t) + sizeof (uint16_t)) + numBytes);

        auto* d = data.begin() + start;
        juce::writeUnaligned<int32_t> (d, sampleOffset);
        d += sizeof (int32_t);
        juce::writeUnaligned<uint16_t> (d, (uint16_t) numBytes);
        d += sizeof (uint16_t);
        std::memcpy (d, bytes, (size_t) numBytes);
    }
}

namespace halvestra
{
    void SysexPool::reserve (size_t numBytes, size_t numMessages)
    {
        if (bytes.size() < numBytes)
            bytes.resize (numBytes);

        if (entries.size() < numMessages)
        {
            // Only while nothing is stored: handles are positions in the entry ring.
            jassert (numEntries == 0);
            entries.resize (numMessages);
        }
    }

    int SysexPool::store (const uint8_t* data, int size) noexcept
    {
        const auto length = (size_t) size;

        if (numEntries == entries.size() || length == 0 || length >= bytes.size())
            return -1;

        if (numEntries == 0)
            writePosition = 0;

        const auto oldest = numEntries > 0 ? entries[firstEntry].offset : 0;
        auto offset = writePosition;

        if (numEntries > 0 && writePosition < oldest)
        {
            if (writePosition + length >= oldest)
                return -1;
        }
        else if (writePosition + length > bytes.size())
        {
            // No room before the end: start again at the front, before the oldest message.
            if (numEntries > 0 && length >= oldest)
                return -1;

            offset = 0;
        }

        const auto handle = (firstEntry + numEntries) % entries.size();
        entries[handle] = { offset, length, true };
        std::memcpy (bytes.data() + offset, data, length);
        writePosition = offset + length;
        ++numEntries;
        ++numLive;
        return (int) handle;
    }

    void SysexPool::release (int handle) noexcept
    {
        entries[(size_t) handle].live = false;
        --numLive;

        // Space comes back in arrival order, once every older message has left too.
        while (numEntries > 0 && ! entries[firstEntry].live)
        {
            firstEntry = (firstEntry + 1) % entries.size();
            --numEntries;
        }
    }
}

namespace
{
    constexpr int slotBits = 24;
    constexpr uint64_t slotMask = (uint64_t { 1 } << slotBits) - 1;

    // Min-heap order on the queue: the earliest due position first, then arrival order.
    struct DueLater
    {
        template <typename Key>
        bool operator() (const Key& a, const Key& b) const noexcept
        {
            if (a.samplePosition != b.samplePosition)
                return a.samplePosition > b.samplePosition;

            return a.arrivalAndSlot > b.arrivalAndSlot;
        }
    };

    constexpr auto noPreviousNote = std::numeric_limits<int64_t>::min();

    // JUCE's replaceState resets every parameter that the new tree does not name
    // to its default; a partial state must leave those parameters as they are.
    void nameEveryParameter (juce::ValueTree& tree, const juce::Array<juce::AudioProcessorParameter*>& parameters)
    {
        std::set<juce::String> named;

        for (const auto& child : tree)
            named.insert (child.getProperty ("id").toString());

        for (auto* parameter : parameters)
        {
            auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);

            if (ranged == nullptr || named.count (ranged->paramID) > 0)
                continue;

            juce::ValueTree child ("PARAM");
            child.setProperty ("id", ranged->paramID, nullptr);
            child.setProperty ("value", ranged->convertFrom0to1 (ranged->getValue()), nullptr);
            tree.appendChild (child, nullptr);
        }
    }

    // The parameter's own value: it is set before any listener hears of a change, so an
    // editor that reacts to the change at once already reads the new choice.
    int choiceIndex (const juce::AudioParameterChoice* choice) noexcept
    {
        return choice != nullptr ? choice->getIndex() : 1;
    }
}

//==============================================================================
HalvestraAudioProcessor::HalvestraAudioProcessor()
    : AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameterTree (*this, nullptr, "params", createParameterLayout())
{
    velocityScaleChoice = dynamic_cast<juce::AudioParameterChoice*> (parameterTree.getParameter ("velocityScaleChoice"));
    c1ModeChoice = dynamic_cast<juce::AudioParameterChoice*> (parameterTree.getParameter ("c1ModeChoice"));
    jassert (velocityScaleChoice != nullptr && c1ModeChoice != nullptr);

    reserveQueue (queueReserve);
    sysexPool.reserve (sysexPoolBytes, sysexPoolMessages);
    lastNoteDue.fill (noPreviousNote);
}

HalvestraAudioProcessor::~HalvestraAudioProcessor() = default;

const juce::String HalvestraAudioProcessor::getName() const   { return "Halvestra"; }

void HalvestraAudioProcessor::prepareToPlay (double newSampleRate, int)
{
    moveQueueOntoNewClock (newSampleRate);
    sampleRate = newSampleRate;
    currentSamplePosition = 0;
    rebuildGuiParamsByNote();
    guiParamsByNote.refresh();
}

void HalvestraAudioProcessor::releaseResources() {}

double HalvestraAudioProcessor::getTailLengthSeconds() const  { return 0.0; }
bool HalvestraAudioProcessor::acceptsMidi() const              { return true; }
bool HalvestraAudioProcessor::producesMidi() const             { return true; }
bool HalvestraAudioProcessor::isMidiEffect() const             { return false; }

juce::AudioProcessorEditor* HalvestraAudioProcessor::createEditor()
{
    return new HalvestraAudioProcessorEditor (*this);
}

bool HalvestraAudioProcessor::hasEditor() const                { return true; }

int HalvestraAudioProcessor::getNumPrograms()                  { return 1; }
int HalvestraAudioProcessor::getCurrentProgram()               { return 0; }
void HalvestraAudioProcessor::setCurrentProgram (int)          {}

const juce::String HalvestraAudioProcessor::getProgramName (int index)
{
    // VST3 hosts see the single program as a list of one, and validators refuse a nameless one.
    return index == 0 ? juce::String ("Default") : juce::String();
}

void HalvestraAudioProcessor::changeProgramName (int, const juce::String&) {}

bool HalvestraAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto mainOutput = layouts.outputBuses.isEmpty() ? juce::AudioChannelSet()
                                                          : layouts.outputBuses.getReference (0);

    if (mainOutput == juce::AudioChannelSet::mono())
        return true;

    return mainOutput == juce::AudioChannelSet::stereo();
}

//==============================================================================
void HalvestraAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) HALVESTRA_NONBLOCKING
{
    juce::ScopedNoDenormals noDenormals;

    const auto numSamples = buffer.getNumSamples();
    const auto lastChannel = std::min (getTotalNumOutputChannels(), buffer.getNumChannels());

    for (auto channel = getTotalNumInputChannels(); channel < lastChannel; ++channel)
        buffer.clear (channel, 0, numSamples);

    const auto blockStart = currentSamplePosition;

    // Whatever the host or the editor changed before this block applies to all of its events.
    guiParamsByNote.refresh();

    // The host's play head describes the whole block, so the beat is read once for all its events.
    beatOfThisBlock = halvestra::oneBeatMs (getPlayHead(), getSampleRate());

    // Every incoming event is queued before anything is written back, so the
    // host's buffer can then serve as the output.
    for (const auto metadata : midiMessages)
    {
        // A MidiMessage keeps up to a pointer's worth of bytes in place and allocates for more.
        if (metadata.numBytes <= (int) sizeof (void*))
            onMidiReceived (metadata.getMessage(), blockStart + metadata.samplePosition);
        else
            onLongMessageReceived (metadata.data, metadata.numBytes, blockStart + metadata.samplePosition);
    }

    beatOfThisBlock.reset();
    midiMessages.clear();
    flushScheduledMidiMessages (blockStart, numSamples, midiMessages);
    currentSamplePosition += numSamples;
}

void HalvestraAudioProcessor::onMidiReceived (const juce::MidiMessage& message, int64_t samplePosition)
{
    const auto stamp = halvestra::makeTimeStamp (message, getC1Mode() == 2);
    const auto params = getGuiParamsForNote (stamp.noteNumber);
    auto due = samplePosition + calculateDelayTime (stamp, params);

    if (message.isNoteOnOrOff())
        due = keepKeyOrder (message, due);

    scheduleMidiMessage (message, due);
}

void HalvestraAudioProcessor::onLongMessageReceived (const uint8_t* data, int size, int64_t samplePosition)
{
    // Only system-exclusive messages are this long; they are delayed like every event that is not a note.
    const TimeStamp stamp;
    const auto due = samplePosition + calculateDelayTime (stamp, getGuiParamsForNote (stamp.noteNumber));
    const auto handle = sysexPool.store (data, size);

    if (handle < 0)
    {
        // The pool is full: the message is still delayed, at the cost of an allocation.
        scheduleMidiMessage (juce::MidiMessage (data, size), due);
        return;
    }

    enqueue ({ juce::MidiMessage(), due, handle });
}

int64_t HalvestraAudioProcessor::keepKeyOrder (const juce::MidiMessage& message, int64_t duePosition) noexcept
{
    // A note event never overtakes an earlier event of the same channel and key, so
    // a note-off cannot leave before its note-on and a re-struck note is never cut
    // by the previous note's late note-off.
    const auto channel = (message.getRawData()[0] & 0x0f);
    const auto key = halvestra::makeTimeStamp (message, false).noteNumber;
    auto& last = lastNoteDue[(size_t) (channel * 128 + key)];

    last = std::max (last, duePosition);
    return last;
}

void HalvestraAudioProcessor::scheduleMidiMessage (const juce::MidiMessage& message, int64_t samplePosition)
{
    enqueue ({ message, samplePosition, -1 });
}

void HalvestraAudioProcessor::enqueue (QueuedMidiMessage&& event)
{
    uint32_t slot;

    if (! freeSlots.empty())
    {
        slot = freeSlots.back();
        freeSlots.pop_back();

        // Copy-assigned: JUCE 7's MidiMessage move assignment would leak the bytes
        // of a long message that the slot still holds.
        auto& target = scheduledSlots[slot];
        target.message = event.message;
        target.samplePosition = event.samplePosition;
        target.pooledBytes = event.pooledBytes;
    }
    else
    {
        // A slot never used before; past the reserve the store grows rather than drop an event.
        slot = (uint32_t) scheduledSlots.size();
        jassert (slot <= slotMask);
        scheduledSlots.push_back (std::move (event));

        if (freeSlots.capacity() < scheduledSlots.capacity())
            freeSlots.reserve (scheduledSlots.capacity());
    }

    scheduledMessages.push_back ({ scheduledSlots[slot].samplePosition, (nextArrival++ << slotBits) | slot });
    std::push_heap (scheduledMessages.begin(), scheduledMessages.end(), DueLater{});
}

void HalvestraAudioProcessor::reserveQueue (size_t numEvents)
{
    scheduledMessages.reserve (numEvents);
    scheduledSlots.reserve (numEvents);
    freeSlots.reserve (numEvents);
}

void HalvestraAudioProcessor::flushScheduledMidiMessages (int64_t blockStartPosition, int numSamples,
                                                          juce::MidiBuffer& midiOut)
{
    const auto blockEnd = blockStartPosition + numSamples;
    const auto appendAtEnd = midiOut.isEmpty();

    while (! scheduledMessages.empty() && scheduledMessages.front().samplePosition < blockEnd)
    {
        std::pop_heap (scheduledMessages.begin(), scheduledMessages.end(), DueLater{});
        const auto slot = (uint32_t) (scheduledMessages.back().arrivalAndSlot & slotMask);
        const auto& next = scheduledSlots[slot];
        const auto offset = (int) std::max<int64_t> (0, scheduledMessages.back().samplePosition - blockStartPosition);

        const auto pooled = next.pooledBytes >= 0;
        const auto* data = pooled ? sysexPool.getData (next.pooledBytes) : next.message.getRawData();
        const auto size = pooled ? sysexPool.getSize (next.pooledBytes) : next.message.getRawDataSize();

        if (appendAtEnd)
            halvestra::appendInOrder (midiOut, data, size, offset);
        else
            midiOut.addEvent (data, size, offset);

        if (pooled)
            sysexPool.release (next.pooledBytes);

        scheduledMessages.pop_back();
        freeSlots.push_back (slot);
    }
}

void HalvestraAudioProcessor::moveQueueOntoNewClock (double newSampleRate)
{
    // Queued events keep the time they still had to wait, measured on the new
    // clock (which restarts at 0) and converted to the new rate.
    const auto ratio = sampleRate > 0.0 ? newSampleRate / sampleRate : 1.0;
    const auto oldClock = currentSamplePosition;

    const auto onNewClock = [ratio, oldClock] (int64_t position) -> int64_t
    {
        if (position <= oldClock)
            return position == noPreviousNote ? noPreviousNote : 0;

        return std::max<int64_t> (0, (int64_t) std::llround ((double) (position - oldClock) * ratio));
    };

    for (auto& key : scheduledMessages)
    {
        key.samplePosition = onNewClock (key.samplePosition);
        scheduledSlots[(size_t) (key.arrivalAndSlot & slotMask)].samplePosition = key.samplePosition;
    }

    for (auto& last : lastNoteDue)
        last = onNewClock (last);

    std::make_heap (scheduledMessages.begin(), scheduledMessages.end(), DueLater{});
    reserveQueue (queueReserve);
}

//==============================================================================
double HalvestraAudioProcessor::getOneBeat()
{
    if (beatOfThisBlock.has_value())
        return *beatOfThisBlock;

    return halvestra::oneBeatMs (getPlayHead(), getSampleRate());
}

int64_t HalvestraAudioProcessor::calculateDelayTime (const TimeStamp& stamp, const GuiParams& params)
{
    const auto beat = getOneBeat();
    const auto randomMs = generateRandomMs (params.minMs, params.maxMs);
    return halvestra::delayInSamples (stamp, params, beat, randomMs, sampleRate);
}

int HalvestraAudioProcessor::generateRandomMs (int a, int b)
{
    return halvestra::mapDrawToRange (a, b, drawSource());
}

int HalvestraAudioProcessor::getVelocityScale() const noexcept
{
    return choiceIndex (velocityScaleChoice) == 2 ? 100 : 127;
}

int HalvestraAudioProcessor::getC1Mode() const noexcept
{
    return choiceIndex (c1ModeChoice) == 2 ? 2 : 0;
}

//==============================================================================
halvestra::SettingsStore::Records HalvestraAudioProcessor::makeGuiParamsByNote() const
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

//==============================================================================
juce::AudioProcessorValueTreeState::ParameterLayout HalvestraAudioProcessor::createParameterLayout()
{
    std::vector<std::unique_ptr<juce::RangedAudioParameter>> parameters;
    parameters.reserve ((size_t) halvestra::numParameters);

    parameters.push_back (std::make_unique<juce::AudioParameterChoice> (
        juce::ParameterID { "velocityScaleChoice", 0 }, "velocityScale", juce::StringArray { "0", "127", "100" }, 1));
    parameters.push_back (std::make_unique<juce::AudioParameterChoice> (
        juce::ParameterID { "c1ModeChoice", 0 }, "c1 Mode", juce::StringArray { "0", "OFF", "ON" }, 1));

    const auto& table = halvestra::paramInfoTable;

    for (int note = 0; note < halvestra::numNotes; ++note)
    {
        for (int field = 0; field < halvestra::numParamsPerNote; ++field)
        {
            const auto& info = table[(size_t) field];
            parameters.push_back (std::make_unique<juce::AudioParameterInt> (
                juce::ParameterID { halvestra::makeNoteParameterId (note, field), 0 },
                info.name + juce::String (note), info.min, info.max, info.defaultValue));
        }
    }

    return { parameters.begin(), parameters.end() };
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
    const auto state = parameterTree.copyState();

    if (const auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void HalvestraAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto xml = halvestra::readStateXml (data, sizeInBytes);

    if (xml == nullptr)
        return;

    auto tree = juce::ValueTree::fromXml (*xml);

    // The audio thread keeps its settings until the whole state is in.
    guiParamsByNote.beginStateLoad();

    if (tree.isValid())
    {
        nameEveryParameter (tree, getParameters());
        parameterTree.replaceState (tree);
    }

    rebuildGuiParamsByNote();
    guiParamsByNote.endStateLoad();
}

//==============================================================================
juce::AudioProcessor* halvestra::createWhileMessageThreadWaits (const std::function<juce::AudioProcessor*()>& create)
{
    const juce::MessageManagerLock messageManagerLock;
    return create();
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    const auto create = [] { return static_cast<juce::AudioProcessor*> (new HalvestraAudioProcessor()); };

   #if JUCE_LINUX || JUCE_BSD
    // A Linux host creates the plug-in on a thread of its own while the module's message
    // thread already runs; the parameter state starts its timer there before its parameters
    // are all added. Building under the message-manager lock keeps that timer away from a
    // half-built parameter table (the wrapper releases the plug-in under the same lock).
    return halvestra::createWhileMessageThreadWaits (create);
   #else
    return create();
   #endif
}
