/*
 * Loads a VST3 module, describes and sets its parameters, and runs a MIDI file through it offline.
 * loadModule yields the instance the other functions work on, while a HalvestraAudioProcessor
 * built here supplies the string IDs and ranges behind the host's numbers and 0..1 values.
 * renderThrough turns ticks into samples with TempoMap and feeds the module block by block while
 * TempoMapPlayHead reports tempo and position. It then pairs what left with what went in and
 * writes a new MIDI file; formatRenderReport prints those pairs.
 */
#include "HostSupport.h"
#include "plugin/PluginProcessor.h"

// Takes only the declarations of the VST3 SDK. Without the macro the JUCE header also pulls in SDK
// source files, which would define their symbols again here.
#define JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY 1
#include <juce_audio_processors/format_types/juce_VST3Headers.h>
#undef JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY

#include <algorithm>
#include <cmath>
#include <deque>
#include <map>

namespace halvestra::host
{
    //==============================================================================
    LoadedModule loadModule (const juce::File& bundle, double sampleRate, int blockSize)
    {
        LoadedModule result;

        if (! bundle.exists())
        {
            result.error = "no such file or folder: " + bundle.getFullPathName();
            return result;
        }

        juce::VST3PluginFormat format;
        juce::OwnedArray<juce::PluginDescription> types;
        format.findAllTypesForFile (types, bundle.getFullPathName());

        if (types.isEmpty())
        {
            result.error = "not a VST3 module: " + bundle.getFullPathName();
            return result;
        }

        // A module can hold several types; the first is used. It is copied because the array
        // deletes its descriptions on return.
        result.description = *types.getFirst();
        juce::String error;
        result.instance = format.createInstanceFromDescription (result.description, sampleRate, blockSize, error);

        if (result.instance == nullptr)
            result.error = "the module could not be instantiated: " + (error.isNotEmpty() ? error : juce::String ("unknown reason"));

        return result;
    }

    juce::String vst3ParameterIdFor (const juce::String& parameterId)
    {
        // JUCE's VST3 wrapper derives each parameter's number from its string ID's
        // hash, with the top bit cleared for hosts that dislike negative IDs.
        const auto hash = (uint32_t) parameterId.hashCode() & 0x7fffffffu;
        // The result is the number in decimal: a hash of -1 becomes 0x7fffffff, written
        // 2147483647. The string cannot be worked back from it, which is why stringIdsByHostId
        // builds a lookup table.
        return juce::String (hash);
    }

    // Sorts by pointer and by name: the bypass is the one the instance points out, and a name that
    // starts with "MIDI CC " marks a controller parameter. A plug-in parameter with such a name
    // would be counted among the controllers. The pointers kept in own belong to the instance and
    // must not be used after it is gone.
    ParameterCensus takeParameterCensus (juce::AudioPluginInstance& instance)
    {
        ParameterCensus census;
        auto* bypass = instance.getBypassParameter();

        for (auto* parameter : instance.getParameters())
        {
            if (parameter == bypass)
                ++census.bypass;
            else if (parameter->getName (64).startsWith ("MIDI CC "))
                ++census.midiControllers;
            else
                census.own.add (parameter);
        }

        return census;
    }

    namespace
    {
        const std::map<juce::String, juce::String>& stringIdsByHostId()
        {
            // Built once, on the first call, from a processor that is dropped afterwards. Only
            // strings are kept, so the returned reference stays valid.
            static const auto table = []
            {
                std::map<juce::String, juce::String> result;
                HalvestraAudioProcessor reference;

                for (auto* parameter : reference.getParameters())
                    if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter))
                        result[vst3ParameterIdFor (withId->paramID)] = withId->paramID;

                return result;
            }();

            return table;
        }

        juce::String describeParameter (juce::AudioProcessorParameter& parameter)
        {
            juce::String id;

            if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (&parameter))
            {
                id = hosted->getParameterID();
                const auto& known = stringIdsByHostId();

                if (const auto found = known.find (id); found != known.end())
                    id = found->second + " (VST3 id " + id + ")";
            }

            return id + " \"" + parameter.getName (64) + "\" range " + parameter.getText (0.0f, 32)
                   + " .. " + parameter.getText (1.0f, 32) + ", default "
                   + parameter.getText (parameter.getDefaultValue(), 32);
        }

        juce::String describeBuses (juce::AudioPluginInstance& instance, bool isInput)
        {
            const auto numBuses = instance.getBusCount (isInput);
            const auto numChannels = isInput ? instance.getTotalNumInputChannels() : instance.getTotalNumOutputChannels();
            auto text = juce::String (numChannels) + " channels in "
                        + juce::String (numBuses) + (numBuses == 1 ? " bus" : " buses");

            for (int i = 0; i < numBuses; ++i)
                if (auto* bus = instance.getBus (isInput, i))
                    text << (i == 0 ? ": " : ", ") << bus->getName() << " ("
                         << bus->getCurrentLayout().getDescription() << ")";

            return text;
        }
    }

    // getExtensions calls visitVST3Client for a VST3 instance only. For other formats, and for a
    // module without IUnitInfo, the list comes back empty. The names of several program lists
    // follow one another without a mark between them.
    juce::StringArray readUnitInfoProgramNames (juce::AudioPluginInstance& instance)
    {
        struct Visitor final : public juce::ExtensionsVisitor
        {
            void visitVST3Client (const VST3Client& client) override
            {
                using namespace Steinberg;
                auto* component = client.getIComponentPtr();
                Vst::IUnitInfo* unitInfo = nullptr;

                if (component == nullptr
                    || component->queryInterface (Vst::IUnitInfo::iid, reinterpret_cast<void**> (&unitInfo)) != kResultOk
                    || unitInfo == nullptr)
                    return;

                for (int32 list = 0; list < unitInfo->getProgramListCount(); ++list)
                {
                    Vst::ProgramListInfo info {};

                    if (unitInfo->getProgramListInfo (list, info) != kResultOk)
                        continue;

                    for (int32 program = 0; program < info.programCount; ++program)
                    {
                        // Starts zeroed, so a call that writes nothing adds an empty name and the
                        // programs after it keep their index.
                        Vst::String128 name {};
                        unitInfo->getProgramName (info.id, program, name);
                        names.add (juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (name))));
                    }
                }

                // queryInterface handed out a counted reference; unless it is given back the
                // object behind it is never freed.
                unitInfo->release();
            }

            juce::StringArray names;
        };

        Visitor visitor;
        instance.getExtensions (visitor);
        return visitor.names;
    }

    juce::String describeModule (juce::AudioPluginInstance& instance, const juce::PluginDescription& description)
    {
        const auto census = takeParameterCensus (instance);
        juce::String text;

        text << "Name:        " << description.name << "\n"
             << "Vendor:      " << description.manufacturerName << "\n"
             << "Version:     " << description.version << "\n"
             << "Category:    " << description.category << "\n"
             << "Format:      " << description.pluginFormatName << (description.isInstrument ? " instrument" : " effect") << "\n"
             << "Inputs:      " << describeBuses (instance, true) << "\n"
             << "Outputs:     " << describeBuses (instance, false) << "\n"
             << "MIDI in:     " << (instance.acceptsMidi() ? "yes" : "no") << "\n"
             << "MIDI out:    " << (instance.producesMidi() ? "yes" : "no") << "\n"
             << "Programs:    ";

        const auto programs = readUnitInfoProgramNames (instance);
        text << programs.size();

        for (int i = 0; i < programs.size(); ++i)
            text << (i == 0 ? " (" : ", ") << "\"" << programs[i] << "\"" << (i == programs.size() - 1 ? ")" : "");

        text << "\n"
             << "Parameters:  " << census.own.size() << " of the plug-in's own\n";

        if (! census.own.isEmpty())
        {
            text << "  first:     " << describeParameter (*census.own.getFirst()) << "\n"
                 << "  last:      " << describeParameter (*census.own.getLast()) << "\n";
        }

        text << "Framework:   " << census.bypass << " bypass, " << census.midiControllers << " MIDI CC parameters\n";
        return text;
    }

    // Accepts the string ID, the host's number or the display name. IDs are tried over the whole
    // list before names, so a parameter whose name happens to equal another's ID does not hide it.
    // The pointer belongs to the instance; null means no match.
    juce::AudioProcessorParameter* findHostedParameter (juce::AudioPluginInstance& instance, const juce::String& idOrName)
    {
        const auto hostId = vst3ParameterIdFor (idOrName);

        for (auto* parameter : instance.getParameters())
            if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameter))
                if (hosted->getParameterID() == hostId || hosted->getParameterID() == idOrName)
                    return parameter;

        for (auto* parameter : instance.getParameters())
            if (parameter->getName (128) == idOrName)
                return parameter;

        return nullptr;
    }

    // Only works out the setting; the instance stays as it is until the caller applies it. The
    // text is split at the first equals sign and trimmed, so "X = 60" gives the ID X and the value
    // 60.
    std::optional<HostedSetting> parseSetting (juce::AudioPluginInstance& instance, const juce::String& assignment,
                                               juce::String& error)
    {
        if (! assignment.containsChar ('='))
        {
            error = "expected ID=VALUE, got \"" + assignment + "\"";
            return {};
        }

        const auto id = assignment.upToFirstOccurrenceOf ("=", false, false).trim();
        const auto valueText = assignment.fromFirstOccurrenceOf ("=", false, false).trim();

        // The plug-in's own layout tells the range and how a value maps to the host's 0..1.
        static HalvestraAudioProcessor reference;
        auto* own = dynamic_cast<juce::RangedAudioParameter*> (reference.getParameterTree().getParameter (id));

        for (auto* parameter : reference.getParameters())
            if (own == nullptr && parameter->getName (128) == id)
                own = dynamic_cast<juce::RangedAudioParameter*> (parameter);

        // Looks up the reference's ID and not the text typed, so a setting given by display name
        // reaches the same hosted parameter as one given by ID.
        auto* hosted = own != nullptr ? findHostedParameter (instance, own->paramID) : nullptr;

        if (own == nullptr || hosted == nullptr)
        {
            error = "unknown parameter ID \"" + id + "\"";
            return {};
        }

        // containsOnly accepts an empty string, hence the second test. getIntValue would turn abc
        // into 0 without complaint, so such text is refused first, as is 1.5.
        if (! valueText.containsOnly ("-0123456789") || valueText.isEmpty())
        {
            error = "\"" + valueText + "\" is not a whole number (for " + id + ")";
            return {};
        }

        const auto value = valueText.getIntValue();
        const auto& range = own->getNormalisableRange();

        if ((float) value < range.start || (float) value > range.end)
        {
            error = juce::String (value) + " is outside " + id + "'s range "
                    + juce::String ((int) range.start) + " to " + juce::String ((int) range.end);
            return {};
        }

        // The hosted parameter takes normalised values: in a linear range of 0 to 200, 50 becomes
        // 0.25. The range test has to come first, as the conversion would bring an outside value
        // to the nearest end instead of reporting it.
        return HostedSetting { hosted, own->convertTo0to1 ((float) value) };
    }

    bool applySetting (juce::AudioPluginInstance& instance, const juce::String& assignment, juce::String& error)
    {
        const auto setting = parseSetting (instance, assignment, error);

        if (setting.has_value())
            setting->parameter->setValueNotifyingHost (setting->normalisedValue);

        return setting.has_value();
    }

    // JUCE's VST3 hosting reads its state as binary XML, with the component's data as text in an
    // IComponent element. toBase64Encoding writes MemoryBlock's own variant, so the text must be
    // read back with fromBase64Encoding and not with a general decoder.
    juce::MemoryBlock wrapComponentState (const juce::MemoryBlock& pluginState)
    {
        juce::XmlElement state ("VST3PluginState");
        state.createNewChildElement ("IComponent")->addTextElement (pluginState.toBase64Encoding());

        juce::MemoryBlock wrapped;
        juce::AudioProcessor::copyXmlToBinary (state, wrapped);
        return wrapped;
    }

    // Gives an empty block when the data is not such XML or has no IComponent element, which looks
    // the same as a plug-in state of no bytes.
    juce::MemoryBlock unwrapComponentState (const juce::MemoryBlock& hostState)
    {
        juce::MemoryBlock pluginState;

        if (const auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize()))
            if (auto* component = xml->getChildByName ("IComponent"))
                pluginState.fromBase64Encoding (component->getAllSubText());

        return pluginState;
    }

    //==============================================================================
    TempoMap::TempoMap (const juce::MidiFile& file, std::optional<double> fixedTempo)
    {
        // Whichever branch runs adds a segment at tick 0 before any lookup. The lookups below read
        // segments.front() unchecked and count on the segments being in ascending order.
        const auto timeFormat = file.getTimeFormat();

        if (timeFormat <= 0)
        {
            // SMPTE timing: ticks are a fixed fraction of a second whatever the tempo.
            const auto framesPerSecond = (double) (-(timeFormat >> 8));
            // The format holds the negated frame rate in its high byte and the ticks per frame in
            // its low one: -6360 is 0xE728, 25 frames of 40 ticks, so 1000 ticks a second. A
            // product of zero falls back to 960, which avoids a division by zero. The tempo is
            // stored only to be reported, since it does not change a tick's length.
            const auto ticksPerFrame = (double) (timeFormat & 0xff);
            const auto ticksPerSecond = framesPerSecond * ticksPerFrame > 0.0 ? framesPerSecond * ticksPerFrame : 960.0;
            segments.push_back ({ 0.0, 0.0, 1.0 / ticksPerSecond, fixedTempo.value_or (120.0) });
            return;
        }

        const auto ticksPerQuarter = (double) timeFormat;
        // At 120 BPM with 480 ticks to the quarter a tick lasts 60 / 57600 s, about 1.04 ms.
        const auto secondsPerTickAt = [ticksPerQuarter] (double bpm) { return 60.0 / (bpm * ticksPerQuarter); };

        if (fixedTempo.has_value())
        {
            segments.push_back ({ 0.0, 0.0, secondsPerTickAt (*fixedTempo), *fixedTempo });
            return;
        }

        // 120 BPM is what a Standard MIDI File means until its first tempo event.
        segments.push_back ({ 0.0, 0.0, secondsPerTickAt (120.0), 120.0 });

        juce::MidiMessageSequence tempoEvents;
        file.findAllTempoEvents (tempoEvents);
        // Order matters: the start of each new segment is worked out from the segments already
        // there.
        tempoEvents.sort();

        for (const auto* holder : tempoEvents)
        {
            const auto tick = holder->message.getTimeStamp();
            const auto secondsPerQuarter = holder->message.getTempoSecondsPerQuarterNote();

            if (secondsPerQuarter <= 0.0)
                continue;

            const auto bpm = 60.0 / secondsPerQuarter;
            // Read before the new segment is added, so the old tempo holds up to this tick. With
            // 480 ticks to the quarter, a change to 60 BPM at tick 960 starts at 1.0 s, and tick
            // 1440 then falls at 1.0 + 480 / 480 = 2.0 s.
            const auto seconds = secondsAtTick (tick);

            // Of several events at one tick the last wins, and one at tick 0 replaces the default,
            // so no segment of zero length is left behind.
            if (segments.back().startTick == tick)
                segments.back() = { tick, seconds, secondsPerTickAt (bpm), bpm };
            else
                segments.push_back ({ tick, seconds, secondsPerTickAt (bpm), bpm });
        }
    }

    // The last segment that starts at or before the tick applies; the loop runs to the end and
    // relies on their order. A tick before 0 keeps the first segment and gives a negative time.
    double TempoMap::secondsAtTick (double tick) const
    {
        auto segment = segments.front();

        for (const auto& s : segments)
            if (s.startTick <= tick)
                segment = s;

        return segment.startSeconds + (tick - segment.startTick) * segment.secondsPerTick;
    }

    // The inverse of secondsAtTick. The result may fall between ticks; makeOutputFile rounds it.
    double TempoMap::tickAtSeconds (double seconds) const
    {
        auto segment = segments.front();

        for (const auto& s : segments)
            if (s.startSeconds <= seconds)
                segment = s;

        return segment.startTick + (seconds - segment.startSeconds) / segment.secondsPerTick;
    }

    double TempoMap::tempoAtSeconds (double seconds) const
    {
        auto bpm = segments.front().bpm;

        for (const auto& s : segments)
            if (s.startSeconds <= seconds)
                bpm = s.bpm;

        return bpm;
    }

    double TempoMap::slowestTempo() const
    {
        auto slowest = segments.front().bpm;

        for (const auto& s : segments)
            slowest = std::min (slowest, s.bpm);

        return slowest;
    }

    // The first segment is left out: it is the starting tempo and not a change.
    std::vector<double> TempoMap::tempoChangeSeconds() const
    {
        std::vector<double> result;

        for (size_t i = 1; i < segments.size(); ++i)
            result.push_back (segments[i].startSeconds);

        return result;
    }

    TempoMapPlayHead::TempoMapPlayHead (const TempoMap& map, double sampleRate)
        : tempoMap (map), rate (sampleRate)
    {
    }

    // renderThrough sets position to the start of the block before it calls the module. One tempo
    // can stand for the whole block because blocks are also cut at tempo changes.
    juce::Optional<juce::AudioPlayHead::PositionInfo> TempoMapPlayHead::getPosition() const
    {
        PositionInfo info;
        const auto seconds = (double) position / rate;
        info.setBpm (tempoMap.tempoAtSeconds (seconds));
        info.setTimeInSamples (position);
        info.setTimeInSeconds (seconds);
        info.setIsPlaying (true);
        return info;
    }

    //==============================================================================
    bool readMidiFile (const juce::File& file, juce::MidiFile& result, juce::String& error)
    {
        if (! file.existsAsFile())
        {
            error = "no such MIDI file: " + file.getFullPathName();
            return false;
        }

        juce::FileInputStream stream (file);

        if (! stream.openedOk())
        {
            error = "cannot read " + file.getFullPathName() + ": " + stream.getStatus().getErrorMessage();
            return false;
        }

        // The second argument has JUCE add note-offs for note-ons that lack one. The result is for
        // use only when this function returns true.
        if (! result.readFrom (stream, true))
        {
            error = "not a Standard MIDI File: " + file.getFullPathName();
            return false;
        }

        return true;
    }

    namespace
    {
        // Hex of the raw bytes, without the timestamp, so equal messages at different times share
        // a key: note 36 on channel 10 at velocity 100 gives 992464.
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
                        events.push_back ({ holder->message, std::llround (map.secondsAtTick (holder->message.getTimeStamp()) * rate), -1 });

            // Stable, so events on one sample keep the order they were gathered in. If a note-off
            // and the next note-on of the same note swapped, the new note would be cut short.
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
        std::vector<int64_t> blockCutPoints (const std::vector<RenderedEvent>& inputs, const std::vector<AutomationPoint>& automation,
                                             const TempoMap& map, double rate)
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

        // Each output event is matched with the earliest unmatched input of the same bytes.
        void pairWithInputs (std::vector<RenderedEvent>& outputs, const std::vector<RenderedEvent>& inputs)
        {
            // Identical messages go first in, first out: with equal note-ons sent at samples 0 and
            // 24000, the first to leave gets 0 and the second 24000. The pairing needs the bytes
            // unchanged; an event that matches no waiting input keeps inSample at -1, which the
            // report shows as a question mark.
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

        juce::MidiFile makeOutputFile (const juce::MidiFile& input, const TempoMap& map,
                                       const std::vector<RenderedEvent>& outputs, double rate,
                                       std::optional<double> fixedTempo)
        {
            juce::MidiFile file;
            const auto timeFormat = input.getTimeFormat();

            // The map was built from the input's time format, so its ticks fit this file only if
            // the format is the same.
            if (timeFormat > 0)
                file.setTicksPerQuarterNote (timeFormat);
            else
                file.setSmpteTimeFormat (-(timeFormat >> 8), timeFormat & 0xff);

            juce::MidiMessageSequence track;

            if (fixedTempo.has_value())
            {
                track.addEvent (juce::MidiMessage::tempoMetaEvent (juce::roundToInt (60.0e6 / *fixedTempo)), 0.0);
            }
            else
            {
                juce::MidiMessageSequence tempoEvents;
                input.findAllTempoEvents (tempoEvents);
                track.addSequence (tempoEvents, 0.0);
            }

            for (const auto& out : outputs)
            {
                auto message = out.message;
                // Times come from outSample, so a delay in the module is written into the file.
                // Ticks are whole numbers: sample 24000 at 48000 Hz is 0.5 s, which is tick 480 at
                // 120 BPM with 480 ticks to the quarter.
                message.setTimeStamp ((double) std::llround (map.tickAtSeconds ((double) out.outSample / rate)));
                track.addEvent (message);
            }

            // Pairing searches forward from a note-on for its note-off, so the track has to be in
            // time order first.
            track.sort();
            track.updateMatchedPairs();
            file.addTrack (track);
            return file;
        }
    }

    RenderResult renderThrough (juce::AudioPluginInstance& instance, const juce::MidiFile& input, const RenderOptions& options)
    {
        const auto rate = options.sampleRate;
        const auto blockSize = std::max (1, options.blockSize);
        const TempoMap map (input, options.tempo);
        const auto inputs = collectInputEvents (input, map, rate);

        // The play head lives only as long as this call, so it has to be taken back from the
        // instance before returning.
        TempoMapPlayHead playHead (map, rate);
        instance.setPlayHead (&playHead);
        instance.setNonRealtime (true);
        instance.prepareToPlay (rate, blockSize);

        const auto numChannels = std::max (1, std::max (instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels()));
        juce::AudioBuffer<float> audio (numChannels, blockSize);
        juce::MidiBuffer midi;

        // Nothing can be held back longer than one beat at the slowest tempo plus the largest offset.
        const auto largestOffsetSeconds = 0.3 * 3.0;
        // At 120 BPM, 48000 Hz and blocks of 512 this is (0.5 + 0.9) * 48000 + 512 = 67712
        // samples. Without a limit, a module that swallows an event would keep the loop below
        // running for ever.
        const auto drainSamples = (int64_t) std::ceil ((60.0 / map.slowestTempo() + largestOffsetSeconds) * rate) + blockSize;
        const auto lastInput = inputs.empty() ? (int64_t) 0 : inputs.back().inSample;

        auto automation = options.automation;
        std::stable_sort (automation.begin(), automation.end(),
                          [] (const auto& a, const auto& b) { return a.samplePosition < b.samplePosition; });

        const auto cutPoints = blockCutPoints (inputs, automation, map, rate);
        auto nextCut = cutPoints.begin();
        size_t nextPoint = 0;

        RenderResult result;
        result.eventsIn = (int) inputs.size();
        size_t nextInput = 0;

        for (int64_t blockStart = 0; ; )
        {
            const auto allInputsSent = nextInput == inputs.size();

            // Ends once as many events have left as went in, by count alone, or when the wait has
            // run out. A file without events ends here before any block is processed.
            if (allInputsSent && (result.eventsOut >= result.eventsIn || blockStart > lastInput + drainSamples))
                break;

            // Passing over cuts at or before the start keeps the block at least one sample long.
            // With blocks of 512 and a single cut at 700, the blocks are 0 to 512, 512 to 700 and
            // 700 to 1212.
            while (nextCut != cutPoints.end() && *nextCut <= blockStart)
                ++nextCut;

            const auto blockEnd = nextCut != cutPoints.end() ? std::min (*nextCut, blockStart + blockSize)
                                                             : blockStart + blockSize;
            const auto numSamples = (int) (blockEnd - blockStart);

            // What the host changes at this sample arrives with this block's process call.
            for (; nextPoint < automation.size() && automation[nextPoint].samplePosition <= blockStart; ++nextPoint)
                automation[nextPoint].setting.parameter->setValueNotifyingHost (automation[nextPoint].setting.normalisedValue);

            // One buffer carries the input to the module and its output back, so what the last
            // block produced must go before new input is added.
            midi.clear();

            while (nextInput < inputs.size() && inputs[nextInput].inSample < blockEnd)
            {
                // Only an event timed before sample 0 needs the clamp; the rest lie within the
                // block, since earlier blocks took what came before it.
                const auto offset = (int) std::max<int64_t> (0, inputs[nextInput].inSample - blockStart);
                midi.addEvent (inputs[nextInput].message, offset);
                ++nextInput;
            }

            playHead.setPosition (blockStart);
            audio.setSize (numChannels, numSamples, false, false, true);
            audio.clear();
            instance.processBlock (audio, midi);

            // Positions in the buffer count from the block's start, so adding blockStart makes
            // them absolute. inSample stays at -1 until pairWithInputs runs.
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
        result.output = makeOutputFile (input, map, result.events, rate, options.tempo);
        return result;
    }

    namespace
    {
        // JUCE takes a note-on with velocity 0 for a note-off, so it is listed as one.
        juce::String kindOf (const juce::MidiMessage& m)
        {
            if (m.isNoteOn())            return "note-on";
            if (m.isNoteOff())           return "note-off";
            if (m.isController())        return "cc " + juce::String (m.getControllerNumber());
            if (m.isPitchWheel())        return "pitch-bend";
            if (m.isChannelPressure())   return "pressure";
            if (m.isAftertouch())        return "poly-press";
            if (m.isProgramChange())     return "program";
            if (m.isSysEx())             return "sysex";
            return "other";
        }

        juce::String column (const juce::String& text, int width)
        {
            return text.paddedLeft (' ', width);
        }
    }

    juce::String formatRenderReport (const RenderResult& result, double sampleRate)
    {
        juce::String text;
        text << column ("event", 11) << column ("ch", 4) << column ("note", 9) << column ("vel", 5)
             << column ("in ms", 11) << column ("out ms", 11) << column ("shift ms", 10) << "\n";

        double minShift = 0.0, maxShift = 0.0, sumShift = 0.0;
        int numPaired = 0;
        const auto toMs = [sampleRate] (int64_t samples) { return (double) samples * 1000.0 / sampleRate; };

        for (const auto& event : result.events)
        {
            const auto& m = event.message;
            const auto isNote = m.isNoteOnOrOff();
            // The widths must match those of the heading row. Note 60 is named C3 here, so note 36
            // reads "C1 36". A message without a channel, such as a sysex, shows a dash.
            text << column (kindOf (m), 11)
                 << column (m.getChannel() > 0 ? juce::String (m.getChannel()) : juce::String ("-"), 4)
                 << column (isNote ? juce::MidiMessage::getMidiNoteName (m.getNoteNumber(), true, true, 3)
                                       + " " + juce::String (m.getNoteNumber()) : juce::String ("-"), 9)
                 << column (isNote ? juce::String (m.getVelocity()) : juce::String ("-"), 5)
                 << column (event.inSample >= 0 ? juce::String (toMs (event.inSample), 2) : juce::String ("?"), 11)
                 << column (juce::String (toMs (event.outSample), 2), 11);

            // An unpaired event gets no shift and stays out of the statistics. A difference of 480
            // samples at 48000 Hz makes a shift of 10 ms.
            if (event.inSample >= 0)
            {
                const auto shift = toMs (event.outSample - event.inSample);
                text << column (juce::String (shift, 2), 10);
                // The first paired event seeds both limits; starting from 0 would report a minimum
                // of 0 for shifts of 500 and 510 ms.
                minShift = numPaired == 0 ? shift : std::min (minShift, shift);
                maxShift = numPaired == 0 ? shift : std::max (maxShift, shift);
                sumShift += shift;
                ++numPaired;
            }

            text << "\n";
        }

        text << "events in: " << result.eventsIn << ", out: " << result.eventsOut;

        if (numPaired > 0)
            text << ", shift min/mean/max: " << juce::String (minShift, 2) << " / "
                 << juce::String (sumShift / numPaired, 2) << " / " << juce::String (maxShift, 2) << " ms";

        text << "\n";
        return text;
    }
}
