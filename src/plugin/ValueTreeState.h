#pragma once

#include "StateParameters.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>
#include <vector>

namespace halvestra
{
    /** The state through the framework's value tree, as the parameter tree keeps it: for a state
        outside the canonical form (unknown elements or attributes, another root, values written
        otherwise), which is kept and written out again exactly as it came, byte for byte as the
        framework writes it. */
    class ValueTreeState
    {
    public:
        ValueTreeState (juce::AudioProcessorValueTreeState& parameterTree, const StateParameters& parameters);

        /** Replaces the parameter tree's state with the XML's, as the framework's replaceState
            does, except that a parameter the XML does not name keeps its value. Nothing changes
            when the XML is no valid tree. */
        void load (const juce::XmlElement& xml);

        /** Writes the tree's state into a blob, with these children after the others. */
        void save (juce::MemoryBlock& destination, const std::vector<juce::ValueTree>& lastChildren = {}) const;

        /** Has the tree write the parameters' values into its elements now, which its timer does
            now and then: what a load keeps then does not depend on when the timer last ran. */
        void bringUpToDate();

        /** The parameters in the order the tree's elements stand, when the tree holds the state in
            canonical form; nothing otherwise. */
        std::optional<std::vector<int>> canonicalOrder() const;

    private:
        juce::AudioProcessorValueTreeState& tree;
        const StateParameters& parameters;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ValueTreeState)
    };
}
