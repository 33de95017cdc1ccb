/*
 * Loads a VST3 bundle through JUCE's hosting and gives tools a way to inspect and change the
 * running instance. Settings written as text are resolved against a local copy of the plug-in's
 * own processor, which knows the ranges and choices, and are then matched to the hosted parameter
 * through the number derived from its string ID. What JUCE's instance class does not expose is
 * reached by visitors that query the VST3 component for an interface and release it after use.
 * Mode changes take another path: the saved state is unwrapped to the plug-in's own blob, edited
 * as XML, wrapped again and handed back to the instance.
 */
#include "HostedModule.h"
#include "CommandLineValues.h"
#include "plugin/DrawSeedExtension.h"
#include "plugin/ModeElements.h"
#include "plugin/PluginProcessor.h"
#include "plugin/StateBlob.h"

// Limits the JUCE header to the VST3 SDK's declarations; the SDK's definitions are already
// compiled into the JUCE module, and a second copy would clash at link time. The macro is
// undefined after the includes so that it does not reach later code.
#define JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY 1
#include <juce_audio_processors/format_types/juce_VST3Headers.h>

#include <algorithm>
#include <vector>
#undef JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY

namespace halvestra::host
{
    LoadedModule loadModule (const juce::File& bundle, double sampleRate, int blockSize)
    {
        LoadedModule result;

        // Checked ahead of the scan because a missing path would also give an empty type list, and
        // the caller would be told that it is not a VST3 module.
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

        // Copied by value: the array owns the descriptions and deletes them when this function
        // returns.
        result.description = *types.getFirst();
        juce::String error;
        result.instance = format.createInstanceFromDescription (result.description, sampleRate, blockSize, error);

        // The description stays filled in when creation fails, so a caller has to test the result
        // itself (its instance pointer), not the description.
        if (result.instance == nullptr)
            result.error = "the module could not be instantiated: "
                + (error.isNotEmpty() ? error : juce::String ("unknown reason"));

        return result;
    }

    juce::String vst3ParameterIdFor (const juce::String& parameterId)
    {
        // JUCE's VST3 wrapper derives each parameter's number from its string ID's
        // hash, with the top bit cleared for hosts that dislike negative IDs.
        const auto hash = (uint32_t) parameterId.hashCode() & 0x7fffffffu;
        // Decimal text, the form findHostedParameter compares with getParameterID(). A hash of -1,
        // for example, is 0xffffffff as unsigned, 0x7fffffff after the mask, and comes out as
        // "2147483647".
        return juce::String (hash);
    }

    // Sorts by identity first and by name second: the bypass is recognised by its pointer, the
    // controllers by the prefix "MIDI CC ", and the rest count as the plug-in's own. The pointers
    // collected still belong to the instance, so the census must not outlive it.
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

    // Collects the names of all program lists into one flat array, list after list. The array
    // stays empty when the instance has no VST3 client or its component offers no unit info.
    juce::StringArray readUnitInfoProgramNames (juce::AudioPluginInstance& instance)
    {
        struct Visitor final : public juce::ExtensionsVisitor
        {
            void visitVST3Client (const VST3Client& client) override
            {
                using namespace Steinberg;
                auto* component = client.getIComponentPtr();
                Vst::IUnitInfo* unitInfo = nullptr;

                // A successful query hands over a counted reference, which the release() after the
                // loops gives back. Returning early here leaves nothing to release.
                if (component == nullptr
                    || component->queryInterface (Vst::IUnitInfo::iid, reinterpret_cast<void**> (&unitInfo))
                        != kResultOk
                    || unitInfo == nullptr)
                    return;

                for (int32 list = 0; list < unitInfo->getProgramListCount(); ++list)
                {
                    Vst::ProgramListInfo info {};

                    if (unitInfo->getProgramListInfo (list, info) != kResultOk)
                        continue;

                    for (int32 program = 0; program < info.programCount; ++program)
                    {
                        // Zeroed afresh for each program, so a call that writes nothing adds an
                        // empty name rather than the previous one, and later names keep their
                        // positions.
                        Vst::String128 name {};
                        unitInfo->getProgramName (info.id, program, name);
                        names.add (juce::String (juce::CharPointer_UTF16 (
                            reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (name))));
                    }
                }

                unitInfo->release();
            }

            juce::StringArray names;
        };

        Visitor visitor;
        instance.getExtensions (visitor);
        return visitor.names;
    }

    // Accepts the plug-in's string ID, the host's number as text, or the exact display name.
    // Returns nullptr when none matches; the instance keeps ownership of the parameter.
    juce::AudioProcessorParameter* findHostedParameter (juce::AudioPluginInstance& instance,
                                                        const juce::String& idOrName)
    {
        const auto hostId = vst3ParameterIdFor (idOrName);

        // IDs are tried over the whole list before any name, so a parameter whose display name
        // equals another one's ID cannot win by coming earlier.
        for (auto* parameter : instance.getParameters())
            if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameter))
                if (hosted->getParameterID() == hostId || hosted->getParameterID() == idOrName)
                    return parameter;

        for (auto* parameter : instance.getParameters())
            if (parameter->getName (128) == idOrName)
                return parameter;

        return nullptr;
    }

    namespace
    {
        /** A name as it reads with its spacing and case set aside. */
        juce::String bareName (const juce::String& name)
        {
            // "Note-Length" and "note length" both become "notelength", so such differences cost
            // nothing in the edit distance.
            return name.removeCharacters (" \t_-").toLowerCase();
        }

        juce::RangedAudioParameter* findOwnParameter (HalvestraAudioProcessor& reference, const juce::String& id)
        {
            // The ID takes precedence over a display name. Names must match exactly here; the
            // looser comparison serves the suggestion in the error message, not the lookup.
            if (auto* byId = dynamic_cast<juce::RangedAudioParameter*> (reference.getParameterTree().getParameter (id)))
                return byId;

            for (auto* parameter : reference.getParameters())
                if (parameter->getName (128) == id)
                    return dynamic_cast<juce::RangedAudioParameter*> (parameter);

            return nullptr;
        }

        /** How many single-character edits turn one text into the other. */
        int editDistance (const juce::String& a, const juce::String& b)
        {
            // Two rows of the usual distance table are enough: previous[j] is the cost of turning
            // the characters of a handled so far into the first j of b. For "ab" and "b" the rows
            // are 0 1, then 1 1, then 2 1, so the distance is 1.
            std::vector<int> previous ((size_t) b.length() + 1), current (previous.size());

            for (size_t j = 0; j < previous.size(); ++j)
                previous[j] = (int) j;

            for (int i = 1; i <= a.length(); ++i)
            {
                current[0] = i;

                for (int j = 1; j <= b.length(); ++j)
                {
                    const auto substitution = previous[(size_t) j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1);
                    current[(size_t) j] = std::min (
                        { previous[(size_t) j] + 1, current[(size_t) j - 1] + 1, substitution });
                }

                // The finished row becomes previous, which is why the result is read from there.
                // With an empty a the loop never runs and the first row gives b's length.
                std::swap (previous, current);
            }

            return previous.back();
        }

        /** The parameter ID or display name closest to what was typed, when one is close enough to
            be what was meant (spacing, case and a few characters set aside). */
        juce::String nearestParameterName (HalvestraAudioProcessor& reference, const juce::String& typed)
        {
            const auto bareTyped = bareName (typed);
            // A third of the typed length, but at least 2: twelve characters allow 4 edits, five
            // allow 2. Starting nearestDistance one above that lets the strict comparison below
            // accept a distance equal to the tolerance; on a tie the earlier candidate stays.
            const auto tolerance = std::max (2, bareTyped.length() / 3);
            juce::String nearest;
            auto nearestDistance = tolerance + 1;

            for (auto* parameter : reference.getParameters())
            {
                const auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);

                for (const auto& candidate :
                     { ranged != nullptr ? ranged->paramID : juce::String(), parameter->getName (128) })
                {
                    // An empty candidate is as far away as the typed text is long, so for one or
                    // two characters it would pass as close enough.
                    if (candidate.isEmpty())
                        continue;

                    const auto distance = editDistance (bareTyped, bareName (candidate));

                    if (distance < nearestDistance)
                    {
                        nearest = candidate;
                        nearestDistance = distance;
                    }
                }
            }

            return nearest;
        }

        juce::String unknownParameter (HalvestraAudioProcessor& reference, const juce::String& id)
        {
            auto message = "unknown parameter \"" + id + "\"";

            if (const auto nearest = nearestParameterName (reference, id); nearest.isNotEmpty())
                message << "; did you mean \"" << nearest << "\"?";

            return message + " (halvestra-host info MODULE --parameters lists every parameter's ID and name)";
        }

        /** A choice's index from its name ("ON", "100", ...), whatever the case, or nothing. */
        std::optional<int> choiceIndexNamed (juce::RangedAudioParameter& parameter, const juce::String& name)
        {
            // For a parameter that is not a choice the cast fails and the result is empty, which
            // sends parseSetting on to the numeric reading.
            if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (&parameter))
                for (int i = 0; i < choice->choices.size(); ++i)
                    if (choice->choices[i].equalsIgnoreCase (name))
                        return i;

            return {};
        }
    }

    std::optional<HostedSetting> parseSetting (juce::AudioPluginInstance& instance, const juce::String& assignment,
                                               juce::String& error)
    {
        if (! assignment.containsChar ('='))
        {
            error = "expected ID=VALUE, got \"" + assignment + "\"";
            return {};
        }

        // Splits at the first "=", so a value may itself contain one: "A=B=C" gives the ID "A" and
        // the value "B=C".
        const auto id = assignment.upToFirstOccurrenceOf ("=", false, false).trim();
        const auto valueText = assignment.fromFirstOccurrenceOf ("=", false, false).trim();

        // The plug-in's own layout tells the range and how a value maps to the host's 0..1.
        static HalvestraAudioProcessor reference;
        // Two steps: the typed ID or name finds the plug-in's own parameter, and that parameter's
        // ID then finds the hosted one. The first supplies the range and conversion, the second is
        // what gets set.
        auto* own = findOwnParameter (reference, id);
        auto* hosted = own != nullptr ? findHostedParameter (instance, own->paramID) : nullptr;

        if (own == nullptr || hosted == nullptr)
        {
            error = unknownParameter (reference, id);
            return {};
        }

        const auto& range = own->getNormalisableRange();
        // Parsed before the names are tried because an index in range beats a name. With the
        // choices "50", "100" and "200", "1" is index 1; "100" lies outside 0 to 2 and is
        // therefore taken as a name, which is also index 1.
        const auto number = parseWholeNumber (valueText);
        const auto inRange = [&range] (juce::int64 v) { return (double) v >= range.start && (double) v <= range.end; };

        // A choice takes its index, or failing that one of its names.
        if (const auto named = choiceIndexNamed (*own, valueText);
            named.has_value() && ! (number.has_value() && inRange (*number)))
            return HostedSetting { hosted, own->convertTo0to1 ((float) *named) };

        if (! number.has_value())
        {
            error = "\"" + valueText + "\" is not a whole number (for " + id + ")";
            return {};
        }

        const auto value = *number;

        if (! inRange (value))
        {
            error = juce::String (value) + " is outside " + id + "'s range " + juce::String ((int) range.start) + " to "
                + juce::String ((int) range.end);
            return {};
        }

        // The range check is already done, so the conversion gets a value within the parameter's
        // limits. In a linear range of 0 to 200, 50 becomes 0.25.
        return HostedSetting { hosted, own->convertTo0to1 ((float) value) };
    }

    // Nothing is set when parsing fails; `error` then holds the reason. It is left untouched on
    // success, so the return value is what tells the two apart.
    bool applySetting (juce::AudioPluginInstance& instance, const juce::String& assignment, juce::String& error)
    {
        const auto setting = parseSetting (instance, assignment, error);

        if (setting.has_value())
            setting->parameter->setValueNotifyingHost (setting->normalisedValue);

        return setting.has_value();
    }

    // Asks the VST3 component for its latency directly when the processor is a hosted instance,
    // and falls back on the processor's own figure otherwise.
    int reportedLatencySamples (juce::AudioProcessor& processor)
    {
        struct Visitor final : public juce::ExtensionsVisitor
        {
            void visitVST3Client (const VST3Client& client) override
            {
                auto* component = client.getIComponentPtr();
                Steinberg::Vst::IAudioProcessor* audioProcessor = nullptr;

                if (component == nullptr
                    || component->queryInterface (Steinberg::Vst::IAudioProcessor::iid,
                                                  reinterpret_cast<void**> (&audioProcessor))
                        != Steinberg::kResultOk
                    || audioProcessor == nullptr)
                    return;

                latency = (int) audioProcessor->getLatencySamples();
                audioProcessor->release();
            }

            // Optional so that a reported latency of 0 differs from no answer; the fallback
            // applies just to the latter.
            std::optional<int> latency;
        };

        Visitor visitor;

        if (auto* instance = dynamic_cast<juce::AudioPluginInstance*> (&processor))
            instance->getExtensions (visitor);

        return visitor.latency.value_or (processor.getLatencySamples());
    }

    // Returns true only when the module offers the IDrawSeed interface and accepts the seed; a
    // module without it is left as it was.
    bool seedDraws (juce::AudioPluginInstance& instance, uint64_t seed)
    {
        struct Visitor final : public juce::ExtensionsVisitor
        {
            explicit Visitor (uint64_t s)
                : seed (s)
            {
            }

            void visitVST3Client (const VST3Client& client) override
            {
                auto* component = client.getIComponentPtr();
                void* found = nullptr;

                if (component == nullptr || component->queryInterface (IDrawSeed_iid, &found) != Steinberg::kResultOk
                    || found == nullptr)
                    return;

                auto* drawSeed = static_cast<IDrawSeed*> (found);
                seeded = drawSeed->setDrawSeed (seed) == Steinberg::kResultOk;
                drawSeed->release();
            }

            uint64_t seed;
            bool seeded = false;
        };

        Visitor visitor (seed);
        instance.getExtensions (visitor);
        return visitor.seeded;
    }

    juce::MemoryBlock wrapComponentState (const juce::MemoryBlock& pluginState)
    {
        juce::XmlElement state ("VST3PluginState");
        // MemoryBlock's own text encoding puts the size in front of the data, so it has to be read
        // back with fromBase64Encoding, as unwrapComponentState does, and not with a standard
        // Base64 decoder.
        state.createNewChildElement ("IComponent")->addTextElement (pluginState.toBase64Encoding());

        juce::MemoryBlock wrapped;
        juce::AudioProcessor::copyXmlToBinary (state, wrapped);
        return wrapped;
    }

    // The reverse of wrapComponentState. The block comes back empty when the data is not JUCE's
    // binary XML or has no IComponent element.
    juce::MemoryBlock unwrapComponentState (const juce::MemoryBlock& hostState)
    {
        juce::MemoryBlock pluginState;

        if (const auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize()))
            if (auto* component = xml->getChildByName ("IComponent"))
                pluginState.fromBase64Encoding (component->getAllSubText());

        return pluginState;
    }

    // Reads the plug-in's own blob, lets `change` edit the modes in place and writes everything
    // back, so the rest of the XML travels along. An empty block means that the blob or its modes
    // could not be read, and `change` was then not called.
    juce::MemoryBlock withModes (const juce::MemoryBlock& componentState,
                                 const std::function<void (ModeSettings&)>& change)
    {
        auto xml = stateBlob::readXml (componentState.getData(), (int) componentState.getSize());

        if (xml == nullptr)
            return {};

        auto modes = modeElements::takeFrom (*xml);

        if (! modes.has_value())
            return {};

        change (*modes);

        // addChildElement takes ownership of the raw pointer, hence the release().
        for (const auto& element : modeElements::valueTrees (*modes))
            xml->addChildElement (element.createXml().release());

        juce::MemoryBlock changed;
        juce::AudioProcessor::copyXmlToBinary (*xml, changed);
        return changed;
    }

    std::optional<ModeSettings> readModes (juce::AudioProcessor& processor)
    {
        juce::MemoryBlock state;
        processor.getStateInformation (state);

        // A hosted instance returns its state inside the host's wrapper, whereas the plug-in's
        // processor used directly returns the bare blob.
        if (dynamic_cast<juce::AudioPluginInstance*> (&processor) != nullptr)
            state = unwrapComponentState (state);

        auto xml = stateBlob::readXml (state.getData(), (int) state.getSize());

        if (xml == nullptr)
            return {};

        return modeElements::takeFrom (*xml);
    }

    // Replaces the sync settings as a whole and leaves the other modes alone; fails with an empty
    // block as withModes does.
    juce::MemoryBlock withSync (const juce::MemoryBlock& componentState, const SyncSettings& settings)
    {
        return withModes (componentState, [&settings] (ModeSettings& modes) { modes.sync = settings; });
    }

    bool applyModes (juce::AudioPluginInstance& instance, const std::function<void (ModeSettings&)>& change)
    {
        juce::MemoryBlock hostState;
        instance.getStateInformation (hostState);
        const auto changed = withModes (unwrapComponentState (hostState), change);

        // Stops before the instance is touched. A result of true means that the changed state was
        // handed over; setStateInformation returns nothing that would confirm it was taken up, but
        // readModes can show what the instance now holds.
        if (changed.isEmpty())
            return false;

        const auto wrapped = wrapComponentState (changed);
        instance.setStateInformation (wrapped.getData(), (int) wrapped.getSize());
        return true;
    }
}
