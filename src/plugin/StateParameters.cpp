/*
 * Gathers the processor's ranged parameters once, at construction, into parallel vectors that
 * share one index, and answers by that index or by ID. The map's keys are views into the stored
 * IDs, so it is filled only after the last ID is in: a growing vector would move the strings and
 * leave the views dangling. Parameters of other kinds are skipped, so an index here can differ
 * from the processor's own.
 */
#include "StateParameters.h"

namespace halvestra
{
    StateParameters::StateParameters (juce::AudioProcessor& processor)
    {
        // Starting both at 0 keeps 0 in the writer's table whatever the ranges are: ranges of -150
        // to 150 and 0 to 300 give a table from -150 to 300.
        auto lowestValue = 0, highestValue = 0;

        for (auto* parameter : processor.getParameters())
        {
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            {
                ids.push_back (ranged->paramID.toStdString());
                parameters.push_back (ranged);
                // A parameter of another kind leaves nullptr here, which keeps these vectors in
                // step with the others.
                integers.push_back (dynamic_cast<const juce::AudioParameterInt*> (ranged));
                choices.push_back (dynamic_cast<const juce::AudioParameterChoice*> (ranged));

                const auto& range = ranged->getNormalisableRange();
                lowestValue = std::min (lowestValue, (int) range.start);
                highestValue = std::max (highestValue, (int) range.end);
            }
        }

        // The IDs stay where they are from here on.
        for (size_t i = 0; i < ids.size(); ++i)
            indexById[ids[i]] = (int) i;

        writer = std::make_unique<StateTextWriter> (lowestValue, highestValue);
    }

    std::optional<int> StateParameters::indexOf (std::string_view id) const
    {
        if (const auto found = indexById.find (id); found != indexById.end())
            return found->second;

        return {};
    }

    int StateParameters::currentValue (int index) const noexcept
    {
        if (const auto* integer = integers[(size_t) index])
            return integer->get();

        if (const auto* choice = choices[(size_t) index])
            return choice->getIndex();

        const auto& parameter = get (index);
        return juce::roundToInt (parameter.convertFrom0to1 (parameter.getValue()));
    }

    float StateParameters::snappedValue (int index) const noexcept
    {
        // A whole-number parameter holds its value already snapped.
        if (integers[(size_t) index] != nullptr || choices[(size_t) index] != nullptr)
            return (float) currentValue (index);

        const auto& parameter = get (index);
        return parameter.convertFrom0to1 (parameter.getValue());
    }
}
