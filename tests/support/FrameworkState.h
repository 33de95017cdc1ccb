#pragma once

#include "plugin/StateParameters.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

namespace halvestra::test
{
    /** The state through the framework's own parameter tree, as the reference the plug-in's state
        is checked against: a state replaces the tree's as the framework's replaceState does, except
        that a parameter the state does not name keeps its value (an element of its own is added
        for it first). */
    class FrameworkState
    {
    public:
        FrameworkState (juce::AudioProcessorValueTreeState& parameterTree, const StateParameters& stateParameters)
            : tree (parameterTree),
              parameters (stateParameters)
        {
        }

        /** Nothing changes when the XML is no valid tree. */
        void load (const juce::XmlElement& xml)
        {
            auto newState = juce::ValueTree::fromXml (xml);

            if (! newState.isValid())
                return;

            static const juce::Identifier param ("PARAM"), id ("id"), value ("value");
            std::vector<bool> named ((size_t) parameters.size(), false);

            for (const auto& child : newState)
                if (const auto index = parameters.indexOf (child.getProperty (id).toString().toStdString()))
                    named[(size_t) *index] = true;

            for (int i = 0; i < parameters.size(); ++i)
            {
                if (named[(size_t) i])
                    continue;

                auto& parameter = parameters.get (i);
                juce::ValueTree child (param);
                child.setProperty (id, parameter.paramID, nullptr);
                child.setProperty (value, parameter.convertFrom0to1 (parameter.getValue()), nullptr);
                newState.appendChild (child, nullptr);
            }

            tree.replaceState (newState);
        }

        /** Has the tree write the parameters' values into its elements now, which its timer does
            now and then. */
        void bringUpToDate() { tree.copyState(); }

    private:
        juce::AudioProcessorValueTreeState& tree;
        const StateParameters& parameters;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FrameworkState)
    };
}
