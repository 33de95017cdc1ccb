#include "StateParameters.h"

namespace halvestra
{
    StateParameters::StateParameters (juce::AudioProcessor& processor)
    {
        auto lowestValue = 0, highestValue = 0;

        for (auto* parameter : processor.getParameters())
        {
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            {
                indexById[ranged->paramID.toStdString()] = (int) parameters.size();
                ids.push_back (ranged->paramID.toStdString());
                parameters.push_back (ranged);

                const auto& range = ranged->getNormalisableRange();
                lowestValue = std::min (lowestValue, (int) range.start);
                highestValue = std::max (highestValue, (int) range.end);
            }
        }

        writer = std::make_unique<StateTextWriter> (lowestValue, highestValue);
    }

    std::optional<int> StateParameters::indexOf (const std::string& id) const
    {
        if (const auto found = indexById.find (id); found != indexById.end())
            return found->second;

        return {};
    }

    int StateParameters::currentValue (int index) const noexcept
    {
        const auto& parameter = get (index);
        return juce::roundToInt (parameter.convertFrom0to1 (parameter.getValue()));
    }
}
