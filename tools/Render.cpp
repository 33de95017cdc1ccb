#include "Render.h"
#include "HostedModule.h"
#include "TempoMapPlayHead.h"
#include "model/DelayModel.h"
#include "model/DelayPolicy.h"
#include "model/ParamInfo.h"
#include "plugin/HostTiming.h"
#include "plugin/MidiTakeFile.h"
#include "plugin/ParameterLayout.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <deque>
#include <limits>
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
                    {
                        RenderedEvent event {
                            holder->message, std::llround (map.secondsAtTick (holder->message.getTimeStamp()) * rate)
                        };
                        event.track = track;
                        events.push_back (event);
                    }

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
                {
                    const auto id = idOf (*parameter);

                    if (const auto found = noteAndField.find (id); found != noteAndField.end())
                        fields.push_back ({ parameter, found->second.first, found->second.second });
                    else if (id == c1ModeChoiceId || id == vst3ParameterIdFor (c1ModeChoiceId))
                        c1Mode = parameter;
                }
            }

            /** The latest any note can leave, in ms after one beat, as the settings and the groove
                stand now. */
            double largestOffsetMs (const GrooveSettings& groove) const
            {
                auto largest = 0.0;
                const auto now = records();

                for (int note = 0; note < numNotes; ++note)
                    largest = std::max (
                        largest, halvestra::largestOffsetMs (now[(size_t) note], groove.reachOf (note).latestMs));

                return largest;
            }

            /** Lowers each note's earliest offset to what the settings and the groove as they stand
                now allow. */
            void lowerEarliestOffsets (std::array<double, numNotes>& earliest, const GrooveSettings& groove) const
            {
                const auto now = records();
                const auto c1 = c1Mode != nullptr
                    && juce::roundToInt (c1Mode->getValue() * (float) choiceIndexOn) == choiceIndexOn;

                for (size_t note = 0; note < now.size(); ++note)
                {
                    const auto played = c1 ? c1Note : (int) note;
                    earliest[note] = std::min (
                        earliest[note], smallestOffsetMs (now[(size_t) played], groove.reachOf (played).earliestMs));
                }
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

            NoteRecords records() const
            {
                NoteRecords result {};

                for (const auto& field : fields)
                {
                    const auto& info = paramInfoTable[(size_t) field.field];
                    fieldOf (result[(size_t) field.note], field.field) = info.min
                        + juce::roundToInt (field.parameter->getValue() * (float) (info.max - info.min));
                }

                return result;
            }

            struct Field
            {
                juce::AudioProcessorParameter* parameter;
                int note;
                int field;
            };

            std::vector<Field> fields;
            juce::AudioProcessorParameter* c1Mode = nullptr;
        };

        /** What pairs an output event with its input: its bytes, except that a note-off is known by
            its channel and key alone, as it may travel as a note-on of velocity 0 or with another
            velocity. */
        juce::String pairingKey (const juce::MidiMessage& message)
        {
            if (message.isNoteOff())
                return "off " + juce::String (message.getChannel()) + " " + juce::String (message.getNoteNumber());

            return bytesKey (message);
        }

        // Each output event is matched with the earliest unmatched input of the same kind.
        void pairWithInputs (std::vector<RenderedEvent>& outputs, const std::vector<RenderedEvent>& inputs)
        {
            std::map<juce::String, std::deque<const RenderedEvent*>> waiting;

            for (const auto& in : inputs)
                waiting[pairingKey (in.message)].push_back (&in);

            for (auto& out : outputs)
            {
                auto& queue = waiting[pairingKey (out.message)];

                if (! queue.empty())
                {
                    out.inSample = queue.front()->inSample;
                    out.baseMs = queue.front()->baseMs;
                    out.track = queue.front()->track;
                    queue.pop_front();
                }
            }
        }

        /** Where an event stands in the output file, in seconds on the tempo map, before it is held
            at the file's start: taken back by the reported latency in sync, as a compensating host
            does, or with --compensate by what the plug-in added to it, the beat at the tempo it was
            told when the event came in. */
        double writtenSeconds (const RenderedEvent& event, const RenderOptions& options, const RenderResult& result,
                               const TempoMap& map, double rate)
        {
            if (result.isSyncOn())
                return (double) (event.outSample - result.latencySamples) / rate;

            const auto seconds = (double) event.outSample / rate;

            if (! options.compensateLatency)
                return seconds;

            // An event that came from no input (none should) takes back the beat at its own time.
            const auto beatMs = event.inSample >= 0 ? event.baseMs : 60000.0 / map.tempoAtSeconds (seconds);
            return seconds - beatMs / 1000.0;
        }

        /** The output's ticks for one of the input's. */
        double tickScale (const RenderResult& result)
        {
            return result.inputTicksPerQuarter > 0 ? (double) result.outputTicksPerQuarter / result.inputTicksPerQuarter
                                                   : 1.0;
        }

        /** The input's meta events of one track (its name, time and key signatures, markers, tempo
            unless it is replaced), at the output's resolution. */
        void keepMetaEvents (const juce::MidiMessageSequence& input, juce::MidiMessageSequence& track, bool keepTempo,
                             double scale)
        {
            for (const auto* holder : input)
            {
                const auto& m = holder->message;

                if (! m.isMetaEvent() || m.isEndOfTrackMetaEvent() || (m.isTempoMetaEvent() && ! keepTempo))
                    continue;

                auto scaled = m;
                scaled.setTimeStamp (m.getTimeStamp() * scale);
                track.addEvent (scaled);
            }
        }

        /** The output file: the input's format, tracks and meta events, every event in the track it
            came from, at a resolution that holds the plug-in's offsets. */
        juce::MidiFile makeOutputFile (const juce::MidiFile& input, const RenderResult& result,
                                       const std::vector<double>& writtenTicks, std::optional<double> fixedTempo)
        {
            juce::MidiFile file;
            const auto timeFormat = input.getTimeFormat();
            const auto scale = tickScale (result);

            if (timeFormat > 0)
                file.setTicksPerQuarterNote (result.outputTicksPerQuarter);
            else
                file.setSmpteTimeFormat (-(timeFormat >> 8), timeFormat & 0xff);

            std::vector<juce::MidiMessageSequence> tracks ((size_t) std::max (1, input.getNumTracks()));

            for (int t = 0; t < input.getNumTracks(); ++t)
                keepMetaEvents (*input.getTrack (t), tracks[(size_t) t], ! fixedTempo.has_value(), scale);

            if (fixedTempo.has_value())
                tracks.front().addEvent (juce::MidiMessage::tempoMetaEvent (juce::roundToInt (60.0e6 / *fixedTempo)),
                                         0.0);

            for (size_t i = 0; i < result.events.size(); ++i)
            {
                auto message = result.events[i].message;
                message.setTimeStamp (writtenTicks[i]);
                tracks[(size_t) juce::jlimit (0, (int) tracks.size() - 1, result.events[i].track)].addEvent (message);
            }

            for (auto& track : tracks)
            {
                track.sort();
                track.updateMatchedPairs();
                file.addTrack (track);
            }

            return file;
        }
    }

    int outputTicksPerQuarter (int inputTicksPerQuarter)
    {
        constexpr auto finest = 960;

        if (inputTicksPerQuarter <= 0 || inputTicksPerQuarter >= finest)
            return inputTicksPerQuarter;

        return inputTicksPerQuarter * ((finest + inputTicksPerQuarter - 1) / inputTicksPerQuarter);
    }

    RenderResult renderThrough (juce::AudioProcessor& instance, const juce::MidiFile& input,
                                const RenderOptions& options)
    {
        const auto rate = options.sampleRate;
        const auto blockSize = std::max (1, options.blockSize);
        const TempoMap map (takeOf (input), options.tempo);
        auto inputs = collectInputEvents (input, map, rate);

        TempoMapPlayHead playHead (map, rate);
        instance.setPlayHead (&playHead);
        instance.setNonRealtime (true);

        // What a host tells a processor before preparing it (a hosted module's wrapper does this itself).
        instance.setRateAndBufferSizeDetails (rate, blockSize);
        instance.prepareToPlay (rate, blockSize);

        // What a compensating host asks once the plug-in is prepared.
        RenderResult result;
        result.latencySamples = std::max (0, reportedLatencySamples (instance));

        // The groove plays from the play head's place on the timeline, which the render gives.
        if (const auto modes = readModes (instance))
        {
            result.sync = modes->sync;
            result.groove = modes->groove;
        }

        const auto& groove = result.groove;

        const auto numChannels = std::max (
            1, std::max (instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels()));
        juce::AudioBuffer<float> audio (numChannels, blockSize);
        juce::MidiBuffer midi;

        // Nothing is held back longer than one beat at the slowest tempo (or the latency) plus the
        // largest offset that any settings the render passes through give.
        const NoteSettings settings (instance);
        auto latestOffsetMs = settings.largestOffsetMs (groove);
        std::array<double, numNotes> earliestOffsetMs;
        earliestOffsetMs.fill (std::numeric_limits<double>::max());
        settings.lowerEarliestOffsets (earliestOffsetMs, groove);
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
        auto bpm = defaultTempoBpm;
        constexpr int64_t progressEveryBlocks = 256;
        int64_t blocksPlayed = 0;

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
                latestOffsetMs = std::max (latestOffsetMs, settings.largestOffsetMs (groove));
                settings.lowerEarliestOffsets (earliestOffsetMs, groove);
            }

            midi.clear();
            playHead.setPosition (blockStart);
            // The beat the plug-in times this block's events by, by its own reading of the play head.
            bpm = readBlockPosition (&playHead, rate, bpm).bpm;
            const auto beatMs = beatMsAtTempo (bpm);

            while (nextInput < inputs.size() && inputs[nextInput].inSample < blockEnd)
            {
                const auto offset = (int) std::max<int64_t> (0, inputs[nextInput].inSample - blockStart);
                midi.addEvent (inputs[nextInput].message, offset);
                inputs[nextInput].baseMs = beatMs;
                ++nextInput;
            }

            audio.setSize (numChannels, numSamples, false, false, true);
            audio.clear();
            instance.processBlock (audio, midi);

            for (const auto metadata : midi)
            {
                result.events.push_back ({ metadata.getMessage(), -1, blockStart + metadata.samplePosition });
                ++result.eventsOut;
            }

            blockStart = blockEnd;

            if (options.onProgress != nullptr && ++blocksPlayed % progressEveryBlocks == 0)
                options.onProgress (std::min (1.0, (double) blockStart / (double) std::max<int64_t> (1, lastInput)));
        }

        instance.releaseResources();
        instance.setPlayHead (nullptr);

        pairWithInputs (result.events, inputs);

        result.inputTicksPerQuarter = std::max (0, (int) input.getTimeFormat());
        result.outputTicksPerQuarter = outputTicksPerQuarter (result.inputTicksPerQuarter);
        const auto scale = tickScale (result);
        const auto syncOn = result.isSyncOn();
        const auto moved = syncOn || options.compensateLatency;
        std::vector<double> writtenTicks;
        std::map<int, HeldNote> held;

        for (auto& event : result.events)
        {
            // The plug-in can pull an event into the time taken back: it is held at the file's start.
            const auto tick = std::round (map.tickAtSeconds (writtenSeconds (event, options, result, map, rate))
                                          * scale);
            event.heldAtStart = tick < 0.0;
            writtenTicks.push_back (std::max (0.0, tick));
            event.writtenSample = moved ? std::llround (map.secondsAtTick (writtenTicks.back() / scale) * rate)
                                        : event.outSample;

            if (syncOn)
                event.baseMs = result.latencySamples * 1000.0 / rate;

            // In sync a note pulled earlier than the headroom allows leaves at once.
            if (const auto note = event.message.getNoteNumber(); syncOn && result.sync.has_value()
                && event.message.isNoteOnOrOff() && event.outSample == event.inSample
                && earliestOffsetMs[(size_t) note] < -(double) result.sync->headroomMs)
            {
                auto& notice = held[note];
                notice = { note, earliestOffsetMs[(size_t) note], result.sync->headroomMs, notice.events + 1 };
            }
        }

        for (const auto& [note, notice] : held)
            result.heldAtHeadroom.push_back (notice);

        result.output = makeOutputFile (input, result, writtenTicks, options.tempo);
        return result;
    }
}
