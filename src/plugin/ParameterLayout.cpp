/*
 * Defines the host parameters and their IDs, and writes one note's record into them. The ID list
 * and the layout are built by separate loops that must stay in step: two choices, then every field
 * of note 0, then of note 1 and so on. With nine fields, note 60's first parameter stands at index
 * 2 + 60 * 9 = 542.
 */
#include "ParameterLayout.h"

namespace halvestra
{
    juce::String makeNoteParameterId (int noteNumber, int fieldIndex)
    {
        return "note" + juce::String (noteNumber) + paramInfoTable[(size_t) fieldIndex].suffix;
    }

    void setNoteParameters (juce::AudioProcessorValueTreeState& parameters, int noteNumber, const GuiParams& settings)
    {
        for (int field = 0; field < numParamsPerNote; ++field)
        {
            // The lookup goes by ID, so the note must be one the layout registers, 0 to 127.
            auto* parameter = parameters.getParameter (makeNoteParameterId (noteNumber, field));
            // Hosts exchange normalised values, so the field's plain value is first mapped onto 0
            // to 1 by the parameter's own range.
            parameter->setValueNotifyingHost (parameter->convertTo0to1 ((float) fieldOf (settings, field)));
        }
    }

    juce::StringArray makeParameterIds()
    {
        juce::StringArray ids { velocityScaleChoiceId, c1ModeChoiceId };

        for (int note = 0; note < numNotes; ++note)
            for (int field = 0; field < numParamsPerNote; ++field)
                ids.add (makeNoteParameterId (note, field));

        return ids;
    }

    juce::AudioProcessorValueTreeState::ParameterLayout makeParameterLayout()
    {
        std::vector<std::unique_ptr<juce::RangedAudioParameter>> parameters;
        parameters.reserve ((size_t) numParameters);

        // The position in the list is what counts: index 1, the default, is 127 and index 2 is
        // 100.
        parameters.push_back (std::make_unique<juce::AudioParameterChoice> (
            juce::ParameterID { velocityScaleChoiceId, 0 }, "velocityScale",
            juce::StringArray { "0", juce::String (velocityScaleOff), juce::String (velocityScaleOn) },
            choiceIndexDefault));
        parameters.push_back (
            std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { c1ModeChoiceId, 0 }, "c1 Mode",
                                                          juce::StringArray { "0", "OFF", "ON" }, choiceIndexDefault));

        for (int note = 0; note < numNotes; ++note)
        {
            for (int field = 0; field < numParamsPerNote; ++field)
            {
                const auto& info = paramInfoTable[(size_t) field];
                parameters.push_back (std::make_unique<juce::AudioParameterInt> (
                    juce::ParameterID { makeNoteParameterId (note, field), 0 }, info.name + juce::String (note),
                    info.min, info.max, info.defaultValue));
            }
        }

        // The layout takes over ownership of the parameters from the vector.
        return { parameters.begin(), parameters.end() };
    }
}
