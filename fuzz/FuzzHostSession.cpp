// A whole host session driven by the input, as a DAW drives the plug-in: MIDI of every kind
// (malformed messages and system-exclusive of any length included) in blocks of 0 to 8192
// samples, re-preparing at new rates with events in flight, every kind of host timing, transport
// on and off with and without a place on the timeline, bypass on and off, repeat on and off,
// parameter changes between and with blocks, and state and
// preset loads. Afterwards the queue is drained and the session must have kept every promise:
// each event out exactly once, each key's note events in the order they came, a bypassed event
// out as it came unless held behind its key, no note left hanging, and every block's output in
// order and inside the block.

#include "HostPlayHead.h"
#include "ProcessorProbe.h"
#include "plugin/PluginProcessor.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <vector>

using halvestra::test::ProcessorProbe;

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

namespace
{
    [[noreturn]] void finding()
    {
        __builtin_trap();
    }

    struct Event
    {
        std::vector<uint8_t> bytes;
        int64_t position; // on the session's own clock: every sample the host has processed
        bool bypassed;
    };

    bool isNoteEvent (const std::vector<uint8_t>& bytes)
    {
        return halvestra::isNoteOnOrOff (bytes.data(), (int) bytes.size());
    }

    /** The channel and key of a note event, as the plug-in reads them. */
    int keyOf (const std::vector<uint8_t>& bytes)
    {
        return (bytes[0] & 0x0f) * 128 + (bytes.size() > 1 ? bytes[1] & 0x7f : 0);
    }

    bool startsANote (const std::vector<uint8_t>& bytes)
    {
        return (bytes[0] & 0xf0) == 0x90 && bytes.size() > 2 && (bytes[2] & 0x7f) != 0;
    }

    class HostSession
    {
    public:
        explicit HostSession (FuzzedDataProvider& input)
            : in (input)
        {
            processor.seedDraws (in.ConsumeIntegral<uint64_t>());
            processor.setPlayHead (&playHead);
            prepare (48000.0, 512);
        }

        void run()
        {
            while (in.remaining_bytes() > 0)
                step();

            endEveryNote();
            drain();
            check();
        }

    private:
        void step()
        {
            switch (in.ConsumeIntegralInRange (0, 12))
            {
                case 0:
                    prepare (in.PickValueInArray (
                                 { 8000.0, 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 192000.0, 384000.0 }),
                             in.ConsumeIntegralInRange (1, 8192));
                    break;
                case 1:
                    setTiming();
                    break;
                case 2:
                    bypassed = ! bypassed;
                    break;
                case 3:
                    changeNoteParameter();
                    break;
                case 4:
                    changeChoice();
                    break;
                case 5:
                    saveState();
                    break;
                case 6:
                    loadState();
                    break;
                case 7:
                    processor.setRepeat ({ in.ConsumeBool(), in.ConsumeIntegral<uint32_t>() });
                    break;
                default:
                    processBlock (in.ConsumeBool() ? in.ConsumeIntegralInRange (0, 1024)
                                                   : in.ConsumeIntegralInRange (0, 8192));
                    break;
            }
        }

        void prepare (double rate, int blockSize)
        {
            processor.setRateAndBufferSizeDetails (rate, blockSize);
            processor.prepareToPlay (rate, blockSize);
        }

        void setTiming()
        {
            playHead.hasPosition = in.ConsumeIntegralInRange (0, 7) != 0;
            const auto hasTempo = in.ConsumeIntegralInRange (0, 7) != 0;
            playHead.playing = in.ConsumeBool();

            switch (in.ConsumeIntegralInRange (0, 3))
            {
                case 0:
                    playHead.bpm = 0.0;
                    break;
                case 1:
                    playHead.bpm = in.ConsumeIntegralInRange (1, 999);
                    break;
                case 2:
                    playHead.bpm = in.PickValueInArray ({ 1.0, 10.0, 999.0 });
                    break;
                default:
                    playHead.bpm = 1.0 + in.ConsumeProbability<double>() * 998.0;
                    break;
            }

            if (! hasTempo)
                playHead.bpm.reset();

            // Where the block stands on the timeline, for repeat: none, anywhere a song goes, or out of reach.
            switch (in.ConsumeIntegralInRange (0, 3))
            {
                case 0:
                    playHead.ppq.reset();
                    break;
                case 1:
                    playHead.ppq = in.ConsumeFloatingPointInRange (-8.0, 100000.0);
                    break;
                case 2:
                    playHead.ppq = in.ConsumeFloatingPoint<double>();
                    break;
                default:
                    playHead.ppq = in.PickValueInArray ({ 0.0, 1.0e12, -1.0e12, 1.0e300 });
                    break;
            }

            // Process on the audio thread with a tempo change just before, or between blocks.
            if (in.ConsumeBool())
                processBlock (in.ConsumeIntegralInRange (0, 2048));
        }

        void changeNoteParameter()
        {
            const auto index = 2 + in.ConsumeIntegralInRange (0, halvestra::numNotes * halvestra::numParamsPerNote - 1);
            processor.getParameters()[index]->setValueNotifyingHost (in.ConsumeProbability<float>());

            // Automation that arrives with a process call.
            if (in.ConsumeBool())
                processBlock (in.ConsumeIntegralInRange (0, 2048));
        }

        void changeChoice()
        {
            auto* choice = processor.getParameters()[in.ConsumeIntegralInRange (0, 1)];
            choice->setValueNotifyingHost ((float) in.ConsumeIntegralInRange (0, 2) / 2.0f);
        }

        void saveState()
        {
            juce::MemoryBlock state;
            processor.getStateInformation (state);

            if (savedStates.size() < 4)
                savedStates.push_back (std::move (state));
            else
                savedStates[(size_t) in.ConsumeIntegralInRange (0, 3)] = std::move (state);
        }

        void loadState()
        {
            switch (in.ConsumeIntegralInRange (0, 2))
            {
                case 0:
                    if (! savedStates.empty())
                    {
                        const auto& state = savedStates[in.ConsumeIntegralInRange<size_t> (0, savedStates.size() - 1)];
                        processor.setStateInformation (state.getData(), (int) state.getSize());
                    }
                    break;
                case 1:
                    loadForeignState();
                    break;
                default:
                {
                    // A preset file of any bytes.
                    const auto bytes = in.ConsumeBytes<uint8_t> (in.ConsumeIntegralInRange<size_t> (0, 512));
                    processor.setStateInformation (bytes.data(), (int) bytes.size());
                    break;
                }
            }
        }

        /** A state from another build: an element the plug-in does not know, and a few settings. */
        void loadForeignState()
        {
            juce::XmlElement params ("params");

            for (int i = in.ConsumeIntegralInRange (0, 4); i > 0; --i)
            {
                auto* child = params.createNewChildElement ("PARAM");
                const auto index = in.ConsumeIntegralInRange (0, halvestra::numParameters - 1);
                auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (processor.getParameters()[index]);
                child->setAttribute ("id", parameter->paramID);
                child->setAttribute ("value", in.ConsumeIntegralInRange (-400, 400));
            }

            params.createNewChildElement ("PARAM")->setAttribute ("id", "fromAnotherBuild");

            juce::MemoryBlock state;
            juce::AudioProcessor::copyXmlToBinary (params, state);
            processor.setStateInformation (state.getData(), (int) state.getSize());
        }

        void processBlock (int numSamples)
        {
            midi.clear();

            // In offset order, as a host fills its buffer (the framework's buffer is slow to take
            // events in any other order).
            auto offset = 0;

            for (int i = in.ConsumeIntegralInRange (0, in.ConsumeBool() ? 8 : 256); i > 0 && in.remaining_bytes() > 0;
                 --i)
            {
                offset = std::min (std::max (0, numSamples - 1), offset + in.ConsumeIntegralInRange (0, 64));
                addEvent (offset);
            }

            play (numSamples);
        }

        void play (int numSamples)
        {
            // What went in is what the host's buffer holds, as its framework read the bytes.
            for (const auto metadata : midi)
                eventsIn.push_back ({ std::vector<uint8_t> (metadata.data, metadata.data + metadata.numBytes),
                                      clock + metadata.samplePosition, bypassed });

            audio.setSize (2, numSamples, false, false);
            playHead.timeInSamples = clock;

            if (bypassed)
                processor.processBlockBypassed (audio, midi);
            else
                processor.processBlock (audio, midi);

            auto lastOffset = 0;

            for (const auto metadata : midi)
            {
                if (metadata.samplePosition < lastOffset || metadata.samplePosition >= std::max (1, numSamples))
                    finding();

                lastOffset = metadata.samplePosition;
                eventsOut.push_back ({ std::vector<uint8_t> (metadata.data, metadata.data + metadata.numBytes),
                                       clock + metadata.samplePosition, bypassed });
            }

            clock += numSamples;
        }

        void addEvent (int offset)
        {
            const auto channel = (uint8_t) in.ConsumeIntegralInRange (0, 15);
            const auto data1 = (uint8_t) in.ConsumeIntegralInRange (0, 127);
            const auto data2 = (uint8_t) in.ConsumeIntegralInRange (0, 127);

            switch (in.ConsumeIntegralInRange (0, 5))
            {
                case 0:
                case 1:
                {
                    const uint8_t note[] = { (uint8_t) ((in.ConsumeBool() ? 0x90 : 0x80) | channel), data1, data2 };
                    midi.addEvent (note, 3, offset);
                    break;
                }
                case 2:
                {
                    const uint8_t message[] = { (uint8_t) (0x80 | (in.ConsumeIntegralInRange (0, 7) << 4) | channel),
                                                data1, data2 };
                    midi.addEvent (message, 3, offset);
                    break;
                }
                case 3:
                    addSysex (offset);
                    break;
                default:
                {
                    // Any bytes at all, as far as the framework's buffer takes them.
                    const auto bytes = in.ConsumeBytes<uint8_t> (in.ConsumeIntegralInRange<size_t> (1, 4));

                    if (! bytes.empty())
                        midi.addEvent (bytes.data(), (int) bytes.size(), offset);

                    break;
                }
            }
        }

        void addSysex (int offset)
        {
            // Mostly short; now and then longer than the queue's pool, or as long as a buffer takes.
            const auto kind = in.ConsumeIntegralInRange (0, 15);
            const auto length = kind < 12 ? in.ConsumeIntegralInRange (1, 32)
                : kind < 15               ? in.ConsumeIntegralInRange (33, 2048)
                                          : in.ConsumeIntegralInRange (2049, 65533);
            std::vector<uint8_t> sysex ((size_t) length + 2, (uint8_t) in.ConsumeIntegralInRange (0, 127));
            sysex.front() = 0xf0;
            sysex.back() = 0xf7;

            // An unterminated one runs to the end of what is given.
            if (in.ConsumeIntegralInRange (0, 7) == 0)
                sysex.back() = 0x01;

            midi.addEvent (sysex.data(), (int) sysex.size(), offset);
        }

        /** A last block that ends every note the session left sounding. */
        void endEveryNote()
        {
            std::map<int, bool> sounding;

            for (const auto& e : eventsIn)
                if (isNoteEvent (e.bytes))
                    sounding[keyOf (e.bytes)] = startsANote (e.bytes);

            midi.clear();

            for (const auto& [key, on] : sounding)
            {
                if (! on)
                    continue;

                const uint8_t noteOff[] = { (uint8_t) (0x80 | (key / 128)), (uint8_t) (key % 128), 0 };
                midi.addEvent (noteOff, 3, 0);
            }

            play (64);
        }

        void drain()
        {
            // A beat at 1 BPM and the largest offset any settings give, at the highest rate, is
            // well under 20000 blocks of 8192 samples.
            for (int block = 0; ProcessorProbe::getNumScheduledMessages (processor) > 0; ++block)
            {
                if (block == 20000)
                    finding();

                midi.clear();
                play (8192);
            }
        }

        void check() const
        {
            checkEachEventLeftOnce();
            checkEachKeysNotesInOrder();
            checkBypassedEventsLeftAsTheyCame();
        }

        void checkBypassedEventsLeftAsTheyCame() const
        {
            std::multiset<std::pair<int64_t, std::vector<uint8_t>>> left;

            for (const auto& e : eventsOut)
                left.insert ({ e.position, e.bytes });

            // Only a note event can be held, behind its key; checkEachKeysNotesInOrder sees to those.
            for (const auto& e : eventsIn)
            {
                if (! e.bypassed || isNoteEvent (e.bytes))
                    continue;

                const auto found = left.find ({ e.position, e.bytes });

                if (found == left.end())
                    finding();

                left.erase (found);
            }
        }

        void checkEachEventLeftOnce() const
        {
            std::vector<std::vector<uint8_t>> sent, left;

            for (const auto& e : eventsIn)
                sent.push_back (e.bytes);

            for (const auto& e : eventsOut)
                left.push_back (e.bytes);

            std::sort (sent.begin(), sent.end());
            std::sort (left.begin(), left.end());

            if (sent != left)
                finding();
        }

        void checkEachKeysNotesInOrder() const
        {
            std::map<int, std::vector<const Event*>> sentByKey, leftByKey;

            for (const auto& e : eventsIn)
                if (isNoteEvent (e.bytes))
                    sentByKey[keyOf (e.bytes)].push_back (&e);

            for (const auto& e : eventsOut)
                if (isNoteEvent (e.bytes))
                    leftByKey[keyOf (e.bytes)].push_back (&e);

            for (const auto& [key, sent] : sentByKey)
            {
                const auto& left = leftByKey[key];

                if (left.size() != sent.size())
                    finding();

                auto sounding = false;

                for (size_t i = 0; i < sent.size(); ++i)
                {
                    // Never swapped, never earlier than it came, and a bypassed one as it came
                    // unless the event of its key before it left later.
                    if (left[i]->bytes != sent[i]->bytes || left[i]->position < sent[i]->position)
                        finding();

                    if (sent[i]->bypassed && ! isLeftAsItCame (*sent[i], *left[i], i > 0 ? left[i - 1] : nullptr))
                        finding();

                    sounding = startsANote (left[i]->bytes);
                }

                if (sounding)
                    finding();
            }
        }

        static bool isLeftAsItCame (const Event& sent, const Event& left, const Event* leftBefore)
        {
            const auto heldUntil = leftBefore != nullptr ? std::max (sent.position, leftBefore->position)
                                                         : sent.position;
            return left.position == heldUntil;
        }

        FuzzedDataProvider& in;
        halvestra::host::HostPlayHead playHead;
        HalvestraAudioProcessor processor;
        juce::AudioBuffer<float> audio { 2, 0 };
        juce::MidiBuffer midi;
        int64_t clock = 0;
        bool bypassed = false;
        std::vector<juce::MemoryBlock> savedStates;
        std::vector<Event> eventsIn, eventsOut;
    };
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // Kept for the whole run and never torn down: libFuzzer ends the process with
    // exit(), which would run JUCE's shutdown after its own static objects are gone.
    static auto* juceInitialiser = new juce::ScopedJuceInitialiser_GUI();
    juce::ignoreUnused (juceInitialiser);

    FuzzedDataProvider input (data, size);
    HostSession (input).run();
    return 0;
}
