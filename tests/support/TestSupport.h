#pragma once

#include "HostPlayHead.h"
#include "MessagePump.h"
#include "ProcessorProbe.h"
#include "plugin/PluginProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <optional>
#include <ostream>
#include <vector>

namespace halvestra::test
{
    using halvestra::host::dispatchNextMessageOnSystemQueue;
}

namespace halvestra
{
    inline void PrintTo (const SyncSettings& settings, std::ostream* out)
    {
        *out << (settings.on ? "sync on, " : "sync off, ") << settings.headroomMs << " ms";
    }

    inline void PrintTo (const RepeatSettings& settings, std::ostream* out)
    {
        *out << (settings.on ? "repeat on, seed " : "repeat off, seed ") << settings.seed;
    }
}

namespace halvestra::test
{
    /** Dispatches messages on this (the message) thread until done() or the time is up. */
    inline void pumpMessagesUntil (const std::function<bool()>& done, int timeoutMilliseconds = 60000)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMilliseconds;

        while (! done() && juce::Time::getMillisecondCounter() < end)
            if (! dispatchNextMessageOnSystemQueue (true))
                juce::Thread::sleep (1);
    }

    inline void pumpMessages (int milliseconds)
    {
        pumpMessagesUntil ([] { return false; }, milliseconds);
    }

    /** Sets a parameter in its own units, as a host's automation would. */
    inline void setParameter (HalvestraAudioProcessor& processor, const juce::String& id, int value)
    {
        auto* parameter = processor.getParameterTree().getParameter (id);
        jassert (parameter != nullptr);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 ((float) value));
    }

    /** Sets all nine parameters of one note from a record. */
    inline void setNoteParameters (HalvestraAudioProcessor& processor, int note, GuiParams params)
    {
        halvestra::setNoteParameters (processor.getParameterTree(), note, params);
    }

    /** Every parameter's normalised value, in the order the host lists them. */
    inline std::vector<float> allValues (HalvestraAudioProcessor& processor)
    {
        std::vector<float> values;

        for (auto* parameter : processor.getParameters())
            values.push_back (parameter->getValue());

        return values;
    }

    /** Sets every parameter, the choices included, to a random value in its range. */
    inline void randomiseAllParameters (HalvestraAudioProcessor& processor, juce::Random& random)
    {
        for (auto* parameter : processor.getParameters())
        {
            auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
            const auto& range = ranged->getNormalisableRange();
            ranged->setValueNotifyingHost (
                ranged->convertTo0to1 ((float) random.nextInt ({ (int) range.start, (int) range.end + 1 })));
        }
    }

    /** A record built field by field, by name, from the defaults:
        record().high (120, 20).center (80, 0).low (40, -20).randomBetween (-5, 5).gain (150). */
    class RecordBuilder
    {
    public:
        RecordBuilder& high (int velocity, int delayMs)
        {
            return pair (&GuiParams::highV, velocity, &GuiParams::highD, delayMs);
        }
        RecordBuilder& center (int velocity, int delayMs)
        {
            return pair (&GuiParams::centerV, velocity, &GuiParams::centerD, delayMs);
        }
        RecordBuilder& low (int velocity, int delayMs)
        {
            return pair (&GuiParams::lowV, velocity, &GuiParams::lowD, delayMs);
        }
        RecordBuilder& randomBetween (int minMs, int maxMs)
        {
            return pair (&GuiParams::minMs, minMs, &GuiParams::maxMs, maxMs);
        }
        RecordBuilder& gain (int percent) { return with (&GuiParams::delayGain, percent); }

        RecordBuilder& with (int32_t GuiParams::*field, int value)
        {
            record.*field = value;
            return *this;
        }

        operator GuiParams() const { return record; }

    private:
        RecordBuilder& pair (int32_t GuiParams::*a, int valueA, int32_t GuiParams::*b, int valueB)
        {
            return with (a, valueA).with (b, valueB);
        }

        GuiParams record;
    };

    inline RecordBuilder record (const GuiParams& from = {})
    {
        RecordBuilder builder;

        for (const auto& info : halvestra::paramInfoTable)
            builder.with (info.member, from.*info.member);

        return builder;
    }

    /** A record with the given breakpoints and a random range from -randomMs to randomMs. */
    inline GuiParams breakpointCurve (int lowV, int lowD, int centerV, int centerD, int highV, int highD,
                                      int randomMs = 0)
    {
        GuiParams p;
        p.lowV = lowV;
        p.lowD = lowD;
        p.centerV = centerV;
        p.centerD = centerD;
        p.highV = highV;
        p.highD = highD;
        p.minMs = -randomMs;
        p.maxMs = randomMs;
        return p;
    }

    /** A record with every field anywhere in its parameter's range; without a random range when asked. */
    inline GuiParams randomGuiParams (juce::Random& random, bool withRandomRange)
    {
        GuiParams p;

        for (int field = 0; field < halvestra::numParamsPerNote; ++field)
        {
            const auto& info = halvestra::paramInfoTable[(size_t) field];
            halvestra::fieldOf (p, field) = random.nextInt ({ info.min, info.max + 1 });
        }

        if (! withRandomRange)
            p.maxMs = p.minMs;

        return p;
    }

    /** A channel message of any kind, on any channel, with values anywhere in their ranges. */
    inline juce::MidiMessage randomChannelMessage (juce::Random& random)
    {
        const auto channel = random.nextInt ({ 1, 17 });
        const auto note = random.nextInt (128);
        const auto value = random.nextInt (128);

        switch (random.nextInt (7))
        {
            case 0:
                return juce::MidiMessage::noteOn (channel, note, (juce::uint8) value);
            case 1:
                return juce::MidiMessage::noteOff (channel, note, (juce::uint8) value);
            case 2:
                return juce::MidiMessage::controllerEvent (channel, random.nextInt (120), value);
            case 3:
                return juce::MidiMessage::pitchWheel (channel, random.nextInt (16384));
            case 4:
                return juce::MidiMessage::channelPressureChange (channel, value);
            case 5:
                return juce::MidiMessage::aftertouchChange (channel, note, value);
            default:
                return juce::MidiMessage::programChange (channel, value);
        }
    }

    /** The module built next to the tests. */
    inline juce::File builtModule()
    {
        return juce::File (HALVESTRA_BUILT_VST3);
    }

    /** A host play head: no position at all, a position without tempo, or a tempo. */
    using TestPlayHead = halvestra::host::HostPlayHead;

    /** A processor prepared like a host would: play head, framework rate and prepareToPlay. */
    inline void prepare (HalvestraAudioProcessor& processor, juce::AudioPlayHead* playHead, double rate,
                         int blockSize = 512)
    {
        processor.setPlayHead (playHead);
        processor.setRateAndBufferSizeDetails (rate, blockSize);
        processor.prepareToPlay (rate, blockSize);
    }

    struct OutEvent
    {
        juce::MidiMessage message;
        int64_t position;
    };

    /** Processes one block with the given (offset, message) events and returns what left, at absolute
        positions; a bypassed block as the framework's wrapper processes one while the host bypasses it. */
    inline std::vector<OutEvent> processBlock (HalvestraAudioProcessor& processor, int numSamples,
                                               const std::vector<std::pair<int, juce::MidiMessage>>& events = {},
                                               bool bypassed = false)
    {
        juce::AudioBuffer<float> audio (2, numSamples);
        juce::MidiBuffer midi;

        for (const auto& [offset, message] : events)
            midi.addEvent (message, offset);

        const auto blockStart = ProcessorProbe::getCurrentSamplePosition (processor);

        if (bypassed)
            processor.processBlockBypassed (audio, midi);
        else
            processor.processBlock (audio, midi);

        std::vector<OutEvent> out;

        for (const auto metadata : midi)
            out.push_back ({ metadata.getMessage(), blockStart + metadata.samplePosition });

        return out;
    }

    /** The settings a note's events use from the next processed block on. */
    inline GuiParams settingsForNextBlock (HalvestraAudioProcessor& processor, int note)
    {
        processBlock (processor, 0);
        return ProcessorProbe::getGuiParamsForNote (processor, note);
    }

    inline bool sameBytes (const juce::MidiMessage& a, const juce::MidiMessage& b)
    {
        return a.getRawDataSize() == b.getRawDataSize()
            && std::memcmp (a.getRawData(), b.getRawData(), (size_t) a.getRawDataSize()) == 0;
    }
}
