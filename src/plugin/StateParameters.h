#pragma once

#include "StateTextWriter.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace halvestra
{
    /** The plug-in's parameters as its state names and spells them: each one's ID and index, its
        value now as a whole number, and the writer that spells whole numbers and trees as the
        framework does. */
    class StateParameters
    {
    public:
        explicit StateParameters (juce::AudioProcessor& processor);

        int size() const noexcept { return (int) parameters.size(); }
        juce::RangedAudioParameter& get (int index) const noexcept { return *parameters[(size_t) index]; }
        const std::string& idOf (int index) const noexcept { return ids[(size_t) index]; }

        /** The index of the parameter with this ID, or nothing. */
        std::optional<int> indexOf (std::string_view id) const;

        /** The parameter's value now, in its own units. */
        int currentValue (int index) const noexcept;

        /** The same as the framework's parameter tree reads it: snapped to the parameter's steps,
            as a float. */
        float snappedValue (int index) const noexcept;

        const StateTextWriter& getWriter() const noexcept { return *writer; }

    private:
        std::vector<juce::RangedAudioParameter*> parameters;
        std::vector<std::string> ids;
        std::unordered_map<std::string_view, int> indexById;

        // Each parameter as the whole number it holds, where it holds one: read without its
        // conversions to and from the normalised range.
        std::vector<const juce::AudioParameterInt*> integers;
        std::vector<const juce::AudioParameterChoice*> choices;
        std::unique_ptr<StateTextWriter> writer;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StateParameters)
    };
}
