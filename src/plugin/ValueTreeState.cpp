#include "ValueTreeState.h"

namespace halvestra
{
    namespace
    {
        /** The names the framework's value tree gives a state's elements and attributes. */
        struct StateNames
        {
            const juce::Identifier params { "params" }, param { "PARAM" }, id { "id" }, value { "value" };
        };

        /** Made once: making an identifier from text looks it up in the framework's string pool. */
        const StateNames& names()
        {
            static const StateNames stateNames;
            return stateNames;
        }
    }

    ValueTreeState::ValueTreeState (juce::AudioProcessorValueTreeState& parameterTree,
                                    const StateParameters& stateParameters)
        : tree (parameterTree),
          parameters (stateParameters)
    {
    }

    void ValueTreeState::load (const juce::XmlElement& xml)
    {
        auto newState = juce::ValueTree::fromXml (xml);

        if (! newState.isValid())
            return;

        // The framework's replaceState would set every parameter the new tree does not name to its
        // default; a partial state leaves those parameters as they are.
        std::vector<bool> named ((size_t) parameters.size(), false);

        for (const auto& child : newState)
            if (const auto index = parameters.indexOf (child.getProperty (names().id).toString().toStdString()))
                named[(size_t) *index] = true;

        for (int i = 0; i < parameters.size(); ++i)
        {
            if (named[(size_t) i])
                continue;

            auto& parameter = parameters.get (i);
            juce::ValueTree child (names().param);
            child.setProperty (names().id, parameter.paramID, nullptr);
            child.setProperty (names().value, parameter.convertFrom0to1 (parameter.getValue()), nullptr);
            newState.appendChild (child, nullptr);
        }

        tree.replaceState (newState);
    }

    void ValueTreeState::save (juce::MemoryBlock& destination, const std::vector<juce::ValueTree>& lastChildren) const
    {
        auto state = tree.copyState();

        for (const auto& child : lastChildren)
            state.appendChild (child.createCopy(), nullptr);

        parameters.getWriter().writeBlob (state, destination);
    }

    void ValueTreeState::bringUpToDate()
    {
        tree.copyState();
    }

    std::optional<std::vector<int>> ValueTreeState::canonicalOrder() const
    {
        // A copy taken under the parameter tree's lock: its timer writes into the live tree on the
        // message thread, and a host may load a state on any other.
        const auto state = tree.copyState();
        std::vector<bool> named ((size_t) parameters.size(), false);
        std::vector<int> order;

        if (! state.hasType (names().params) || state.getNumProperties() != 0
            || state.getNumChildren() != parameters.size())
            return {};

        for (const auto& child : state)
        {
            if (! child.hasType (names().param) || child.getNumChildren() != 0 || child.getNumProperties() != 2
                || child.getPropertyName (0) != names().id || child.getPropertyName (1) != names().value)
                return {};

            const auto index = parameters.indexOf (child.getProperty (names().id).toString().toStdString());

            if (! index.has_value() || named[(size_t) *index])
                return {};

            const auto* spelling = parameters.getWriter().spellingOf (parameters.currentValue (*index));

            if (spelling == nullptr || child.getProperty (names().value).toString().toStdString() != *spelling)
                return {};

            named[(size_t) *index] = true;
            order.push_back (*index);
        }

        return order;
    }
}
