/*
 * Builds the text that shows what a host sees of a loaded module. The hosted instance knows its
 * parameters by VST3 number, so describeModule and describeParameters both go through
 * describeParameter, which finds the readable ID in a table made from a plug-in object constructed
 * directly. The text on the choices also comes from such an object, so it describes the plug-in
 * code built into this tool and not the loaded module.
 */
#include "ModuleReport.h"
#include "GrooveReport.h"
#include "HostedModule.h"
#include "plugin/ParameterLayout.h"
#include "plugin/PluginProcessor.h"

#include <map>

namespace halvestra::host
{
    namespace
    {
        // Inverts vst3ParameterIdFor by running it over the ID of each parameter in a locally
        // constructed plug-in: the key is the number a host uses, the value the string ID.
        const std::map<juce::String, juce::String>& stringIdsByHostId()
        {
            // Built on the first call and kept, so that a listing of many parameters constructs
            // the plug-in once. The strings are copied into the map, as the plug-in object is gone
            // when the lambda returns.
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

                // A number the table lacks stays as it is, so a parameter unknown to this build is
                // still listed.
                if (const auto found = known.find (id); found != known.end())
                    id = found->second + " (VST3 id " + id + ")";
            }

            const auto description = id + " \"" + parameter.getName (64) + "\" ";

            // Exactly three steps mark a choice. If a choice gains an item, this test has to
            // follow, or it is printed as a range.
            if (parameter.isDiscrete() && parameter.getNumSteps() == 3)
                return description + "a choice of 3 (see Choices), default \""
                    + parameter.getText (parameter.getDefaultValue(), 32) + "\"";

            // getText takes a normalised value, so 0 and 1 give the two ends of the range in the
            // parameter's own units.
            return description + "range " + parameter.getText (0.0f, 32) + " .. " + parameter.getText (1.0f, 32)
                + ", default " + parameter.getText (parameter.getDefaultValue(), 32);
        }

        /** Each choice's items by index with what each index means, and the names --set takes. */
        juce::String describeChoices()
        {
            // Freshly constructed and never changed here, so the index each choice holds is
            // reported as its default.
            HalvestraAudioProcessor reference;

            struct Choice
            {
                const char* id;
                const char* meanings[3];
                const char* names;
            };
            // The meanings stand in index order, and each item of a choice needs one, since the
            // loop below indexes them by item number. Indices 0 and 1 act alike but are separate
            // values, so each has its own text.
            const Choice choices[] = {
                { halvestra::velocityScaleChoiceId,
                  { "scale 127, as 1: what the editor's \"velocity scale 127\" sets", "scale 127", "scale 100" },
                  "127 (index 1) or 100" },
                { halvestra::c1ModeChoiceId,
                  { "off, as 1: what the editor's \"C1 mode OFF\" sets", "off",
                    "on: every note uses note 36's settings" },
                  "off (index 1) or on" },
            };
            juce::String text;

            for (const auto& [id, meanings, names] : choices)
            {
                auto* choice = dynamic_cast<juce::AudioParameterChoice*> (
                    reference.getParameterTree().getParameter (id));
                text << "  " << id << ":";

                for (int i = 0; i < choice->choices.size(); ++i)
                    text << (i == 0 ? " " : ", ") << i << " \"" << choice->choices[i] << "\" (" << meanings[i]
                         << (i == choice->getIndex() ? "; default" : "") << ")";

                text << "\n    --set " << id << "= takes the names " << names << ", or an index\n";
            }

            return text;
        }

        // One bus reads like "2 channels in 1 bus: NAME (LAYOUT)", further ones follow after
        // commas, and with no bus the text ends at "0 buses".
        juce::String describeBuses (juce::AudioPluginInstance& instance, bool isInput)
        {
            const auto numBuses = instance.getBusCount (isInput);
            const auto numChannels = isInput ? instance.getTotalNumInputChannels()
                                             : instance.getTotalNumOutputChannels();
            auto text = juce::String (numChannels) + " channels in " + juce::String (numBuses)
                + (numBuses == 1 ? " bus" : " buses");

            for (int i = 0; i < numBuses; ++i)
                if (auto* bus = instance.getBus (isInput, i))
                    text << (i == 0 ? ": " : ", ") << bus->getName() << " (" << bus->getCurrentLayout().getDescription()
                         << ")";

            return text;
        }
    }

    juce::String describeModule (juce::AudioPluginInstance& instance, const juce::PluginDescription& description)
    {
        const auto census = takeParameterCensus (instance);
        // Zero is read as sync off and anything else as sync on; the mode itself is not consulted.
        const auto latency = reportedLatencySamples (instance);
        juce::String text;

        text << "Name:        " << description.name << "\n"
             << "Vendor:      " << description.manufacturerName << "\n"
             << "Version:     " << description.version << "\n"
             << "Category:    " << description.category << "\n"
             << "Format:      " << description.pluginFormatName
             << (description.isInstrument ? " instrument" : " effect") << "\n"
             << "Inputs:      " << describeBuses (instance, true) << "\n"
             << "Outputs:     " << describeBuses (instance, false) << "\n"
             << "MIDI in:     " << (instance.acceptsMidi() ? "yes" : "no") << "\n"
             << "MIDI out:    " << (instance.producesMidi() ? "yes" : "no") << "\n"
             << "Latency:     " << latency << " samples"
             << (latency == 0 ? " (sync off: events leave one beat late at the host's tempo; "
                                "with sync on, the headroom: render --sync MS)"
                              : " (sync on: the headroom)")
             << "\n"
             << "Programs:    ";

        const auto programs = readUnitInfoProgramNames (instance);
        text << programs.size();

        // Two programs A and B give 2 ("A", "B"), while an empty list leaves the bare 0 without
        // brackets.
        for (int i = 0; i < programs.size(); ++i)
            text << (i == 0 ? " (" : ", ") << "\"" << programs[i] << "\"" << (i == programs.size() - 1 ? ")" : "");

        text << "\n"
             << "Parameters:  " << census.own.size() << " of the plug-in's own\n";

        // getFirst and getLast return null on an empty array, and both are dereferenced here.
        if (! census.own.isEmpty())
        {
            text << "  first:     " << describeParameter (*census.own.getFirst()) << "\n"
                 << "  last:      " << describeParameter (*census.own.getLast()) << "\n"
                 << "  (info --parameters lists them all)\n";
        }

        text << "Choices:\n" << describeChoices();

        // Without readable modes the line is left out. No line break is added, so describeGroove
        // has to end its own text with one.
        if (const auto modes = readModes (instance))
            text << "Groove:      " << describeGroove (modes->groove);

        text << "Framework:   " << census.bypass << " bypass, " << census.midiControllers << " MIDI CC parameters\n";
        return text;
    }

    juce::String describeParameters (juce::AudioPluginInstance& instance)
    {
        juce::String text;

        // The loop names a data member directly, which keeps a census returned by value alive
        // until the end; a getter in its place would not before C++23.
        for (auto* parameter : takeParameterCensus (instance).own)
            text << describeParameter (*parameter) << "\n";

        return text;
    }
}
