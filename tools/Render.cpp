#include "Render.h"
#include "HostedModule.h"
#include "TempoMapPlayHead.h"
#include "model/DelayModel.h"
#include "model/ParamInfo.h"
#include "plugin/MidiTakeFile.h"
#include "plugin/ParameterLayout.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <deque>
#include <map>

namespace halvestra::host
{
    namespace
    {
        juce::String bytesKey (const juce::MidiMessage& message)
        {
            return juce::String::toHexString (message.getRawData(), message.getRawDataSize(), 0);
        }

        std::vector<RenderedEvent> collectInputEvents (const juce::MidiFile& input, const TempoMap& map, double rate)
        {
            std::vector<RenderedEvent> events;

            for (int track = 0; track < input.getNumTracks(); ++track)
                for (const auto* holder : *input.getTrack (track))
                    if (! holder->message.isMetaEvent())
                        events.push_back ({ holder->message,
                                            std::llround (map.secondsAtTick (holder->message.getTimeStamp()) * rate),
                                            -1 });

            std::stable_sort (events.begin(), events.end(),
                              [] (const auto& a, const auto& b) { return a.inSample < b.inSample; });
            return events;
        }

        /** A VST3 host passes controllers, pitch-bend and channel pressure to the plug-in as
            parameter changes, which JUCE 7 applies at the start of the block. */
        bool travelsAsParameterChange (const juce::MidiMessage& message)
        {
            return message.isController() || message.isPitchWheel() || message.isChannelPressure();
        }

        /** Where a block must start: at every automation point, tempo change and event that travels as a parameter change. */
        std::vector<int64_t> blockCutPoints (const std::vector<RenderedEvent>& inputs,
                                             const std::vector<AutomationPoint>& automation, const TempoMap& map,
                                             double rate)
        {
            std::vector<int64_t> cuts;

            for (const auto seconds : map.tempoChangeSeconds())
                cuts.push_back (std::llround (seconds * rate));

            for (const auto& in : inputs)
                if (travelsAsParameterChange (in.message))
                    cuts.push_back (in.inSample);

            for (const auto& point : automation)
                cuts.push_back (point.samplePosition);

            std::sort (cuts.begin(), cuts.end());
            cuts.erase (std::unique (cuts.begin(), cuts.end()), cuts.end());
            return cuts;
        }

        /** What an instance's parameters hold for every note, whether it is a hosted module (which
            knows its parameters by number) or the plug-in itself. */
        class NoteSettings
        {
        public:
            explicit NoteSettings (juce::AudioProcessor& instance)
            {
                std::map<juce::String, std::pair<int, int>> noteAndField;

                for (int note = 0; note < numNotes; ++note)
                {
                    for (int field = 0; field < numParamsPerNote; ++field)
                    {
                        const auto id = makeNoteParameterId (note, field);
                        noteAndField[id] = noteAndField[vst3ParameterIdFor (id)] = { note, field };
                    }
                }

                for (auto* parameter : instance.getParameters())
                    if (const auto found = noteAndField.find (idOf (*parameter)); found != noteAndField.end())
                        fields.push_back ({ parameter, found->second.first, found->second.second });
            }

            /** The latest any note can leave, in ms after one beat, as the settings stand now. */
            double largestOffsetMs() const
            {
                std::array<GuiParams, numNotes> records {};

                for (const auto& field : fields)
                {
                    const auto& info = paramInfoTable[(size_t) field.field];
                    fieldOf (records[(size_t) field.note], field.field) = info.min
                        + juce::roundToInt (field.parameter->getValue() * (float) (info.max - info.min));
                }

                auto largest = 0.0;

                for (const auto& record : records)
                    largest = std::max (largest, halvestra::largestOffsetMs (record));

                return largest;
            }

        private:
            static juce::String idOf (juce::AudioProcessorParameter& parameter)
            {
                if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (&parameter))
                    return hosted->getParameterID();

                if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (&parameter))
                    return withId->paramID;

                return {};
            }

            struct Field
            {
                juce::AudioProcessorParameter* parameter;
                int note;
                int field;
            };

            std::vector<Field> fields;
        };

        // Each output event is matched with the earliest unmatched input of the same bytes.
        void pairWithInputs (std::vector<RenderedEvent>& outputs, const std::vector<RenderedEvent>& inputs)
        {
            std::map<juce::String, std::deque<int64_t>> waiting;

            for (const auto& in : inputs)
                waiting[bytesKey (in.message)].push_back (in.inSample);

            for (auto& out : outputs)
            {
                auto& queue = waiting[bytesKey (out.message)];

                if (! queue.empty())
                {
                    out.inSample = queue.front();
                    queue.pop_front();
                }
            }
        }

        /** What the output file takes back of when events left: the plug-in's reported latency, as
            a compensating host does, or one beat on the tempo map when asked to by hand. */
        struct Compensation
        {
            int64_t latencySamples = 0;
            double latencyTicks = 0.0;
        };

        Compensation compensationFor (const RenderOptions& options, const TempoMap& map, int latencySamples)
        {
            if (latencySamples > 0)
                return { latencySamples, 0.0 };

            return { 0, options.compensateLatency ? map.ticksPerBeat() : 0.0 };
        }

        /** Where an event that left at a sample stands in the output file, in ticks, before it is held
            at the file's start: the plug-in can pull an event into the compensated time. */
        int64_t compensatedTick (const TempoMap& map, int64_t outSample, double rate, const Compensation& compensation)
        {
            const auto sample = outSample - compensation.latencySamples;

            if (sample < 0)
                return -1;

            return std::llround (map.tickAtSeconds ((double) sample / rate) - compensation.latencyTicks);
        }

        int64_t writtenTick (const TempoMap& map, int64_t outSample, double rate, const Compensation& compensation)
        {
            return std::max<int64_t> (0, compensatedTick (map, outSample, rate, compensation));
        }

        /** The input's meta events (its track name, time and key signatures, markers, tempo unless
            it is replaced) for the output's single track; the first track name names it. */
        void keepMetaEvents (const juce::MidiFile& input, juce::MidiMessageSequence& track, bool keepTempo)
        {
            auto named = false;

            for (int t = 0; t < input.getNumTracks(); ++t)
            {
                for (const auto* holder : *input.getTrack (t))
                {
                    const auto& m = holder->message;

                    if (! m.isMetaEvent() || m.isEndOfTrackMetaEvent() || (m.isTempoMetaEvent() && ! keepTempo))
                        continue;

                    if (m.isTrackNameEvent())
                    {
                        if (named)
                            continue;

                        named = true;
                    }

                    track.addEvent (m);
                }
            }
        }

        juce::MidiFile makeOutputFile (const juce::MidiFile& input, const TempoMap& map,
                                       const std::vector<RenderedEvent>& outputs, double rate,
                                       std::optional<double> fixedTempo, const Compensation& compensation)
        {
            juce::MidiFile file;
            const auto timeFormat = input.getTimeFormat();

            if (timeFormat > 0)
                file.setTicksPerQuarterNote (timeFormat);
            else
                file.setSmpteTimeFormat (-(timeFormat >> 8), timeFormat & 0xff);

            juce::MidiMessageSequence track;
            keepMetaEvents (input, track, ! fixedTempo.has_value());

            if (fixedTempo.has_value())
                track.addEvent (juce::MidiMessage::tempoMetaEvent (juce::roundToInt (60.0e6 / *fixedTempo)), 0.0);

            for (const auto& out : outputs)
            {
                auto message = out.message;
                message.setTimeStamp ((double) writtenTick (map, out.outSample, rate, compensation));
                track.addEvent (message);
            }

            track.sort();
            track.updateMatchedPairs();
            file.addTrack (track);
            return file;
        }
    }

    RenderResult renderThrough (juce::AudioProcessor& instance, const juce::MidiFile& input,
                                const RenderOptions& options)
    {
        const auto rate = options.sampleRate;
        const auto blockSize = std::max (1, options.blockSize);
        const TempoMap map (takeOf (input), options.tempo);
        const auto inputs = collectInputEvents (input, map, rate);

        TempoMapPlayHead playHead (map, rate);
        instance.setPlayHead (&playHead);
        instance.setNonRealtime (true);

        // What a host tells a processor before preparing it (a hosted module's wrapper does this itself).
        instance.setRateAndBufferSizeDetails (rate, blockSize);
        instance.prepareToPlay (rate, blockSize);

        // What a compensating host asks once the plug-in is prepared.
        RenderResult result;
        result.latencySamples = std::max (0, reportedLatencySamples (instance));

        const auto numChannels = std::max (
            1, std::max (instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels()));
        juce::AudioBuffer<float> audio (numChannels, blockSize);
        juce::MidiBuffer midi;

        // Nothing is held back longer than one beat at the slowest tempo (or the latency) plus the
        // largest offset that any settings the render passes through give.
        const NoteSettings settings (instance);
        auto latestOffsetMs = settings.largestOffsetMs();
        const auto drainSamples = [&]
        {
            return (int64_t) std::ceil ((60.0 / map.slowestTempo() + latestOffsetMs / 1000.0) * rate)
                + result.latencySamples + blockSize;
        };
        const auto lastInput = inputs.empty() ? (int64_t) 0 : inputs.back().inSample;

        auto automation = options.automation;
        std::stable_sort (automation.begin(), automation.end(),
                          [] (const auto& a, const auto& b) { return a.samplePosition < b.samplePosition; });

        const auto cutPoints = blockCutPoints (inputs, automation, map, rate);
        auto nextCut = cutPoints.begin();
        size_t nextPoint = 0;

        result.eventsIn = (int) inputs.size();
        size_t nextInput = 0;

        for (int64_t blockStart = 0;;)
        {
            const auto allInputsSent = nextInput == inputs.size();

            if (allInputsSent && (result.eventsOut >= result.eventsIn || blockStart > lastInput + drainSamples()))
                break;

            while (nextCut != cutPoints.end() && *nextCut <= blockStart)
                ++nextCut;

            const auto blockEnd = nextCut != cutPoints.end() ? std::min (*nextCut, blockStart + blockSize)
                                                             : blockStart + blockSize;
            const auto numSamples = (int) (blockEnd - blockStart);

            // What the host changes at this sample arrives with this block's process call.
            for (; nextPoint < automation.size() && automation[nextPoint].samplePosition <= blockStart; ++nextPoint)
            {
                automation[nextPoint].setting.parameter->setValueNotifyingHost (
                    automation[nextPoint].setting.normalisedValue);
                latestOffsetMs = std::max (latestOffsetMs, settings.largestOffsetMs());
            }

            midi.clear();

            while (nextInput < inputs.size() && inputs[nextInput].inSample < blockEnd)
            {
                const auto offset = (int) std::max<int64_t> (0, inputs[nextInput].inSample - blockStart);
                midi.addEvent (inputs[nextInput].message, offset);
                ++nextInput;
            }

            playHead.setPosition (blockStart);
            audio.setSize (numChannels, numSamples, false, false, true);
            audio.clear();
            instance.processBlock (audio, midi);

            for (const auto metadata : midi)
            {
                result.events.push_back ({ metadata.getMessage(), -1, blockStart + metadata.samplePosition });
                ++result.eventsOut;
            }

            blockStart = blockEnd;
        }

        instance.releaseResources();
        instance.setPlayHead (nullptr);

        pairWithInputs (result.events, inputs);

        const auto compensation = compensationFor (options, map, result.latencySamples);
        const auto latencyMs = result.latencySamples * 1000.0 / rate;

        for (auto& event : result.events)
        {
            event.writtenSample = compensation.latencySamples > 0 || compensation.latencyTicks > 0.0
                ? std::llround (map.secondsAtTick ((double) writtenTick (map, event.outSample, rate, compensation))
                                * rate)
                : event.outSample;
            event.heldAtStart = compensatedTick (map, event.outSample, rate, compensation) < 0;

            if (result.latencySamples > 0)
                event.baseMs = latencyMs;
            else
                event.baseMs = event.inSample >= 0 ? 60000.0 / map.tempoAtSeconds ((double) event.inSample / rate)
                                                   : 0.0;
        }

        result.output = makeOutputFile (input, map, result.events, rate, options.tempo, compensation);
        return result;
    }
}
