#include "PluginState.h"
#include "CanonicalState.h"
#include "StateBlob.h"

namespace halvestra
{
    PluginState::PluginState (juce::AudioProcessorValueTreeState& parameterTree)
        : parameters (parameterTree.processor),
          valueTree (parameterTree, parameters)
    {
        for (int i = 0; i < parameters.size(); ++i)
            parameters.get (i).addListener (this);

        takeLayoutFromValueTree();
    }

    PluginState::~PluginState()
    {
        for (int i = 0; i < parameters.size(); ++i)
            parameters.get (i).removeListener (this);
    }

    void PluginState::parameterValueChanged (int, float)
    {
        changedSinceTreeUpdate.store (true, std::memory_order_relaxed);
    }

    void PluginState::save (juce::MemoryBlock& destination, const ModeSettings& modes)
    {
        const std::lock_guard<std::mutex> lock (stateLock);

        if (isCanonical)
        {
            canonicalState::write (elementOrder, parameters, modes, destination);
            return;
        }

        changedSinceTreeUpdate.store (false);
        valueTree.save (destination, modeElements::valueTrees (modes));
    }

    std::optional<ModeSettings> PluginState::load (const void* data, int sizeInBytes)
    {
        const auto text = stateBlob::textOf (data, sizeInBytes);

        if (text.empty())
            return {};

        const std::lock_guard<std::mutex> lock (stateLock);

        if (const auto parsed = canonicalState::parse (text, parameters))
        {
            elementOrder = canonicalState::apply (parsed->elements, parameters);
            isCanonical = true;
            return parsed->modes;
        }

        const auto xml = stateBlob::readXml (data, sizeInBytes);

        if (xml == nullptr)
            return {};

        // The modes are no part of the parameters' tree.
        const auto modes = modeElements::takeFrom (*xml);

        // Only a parameter change leaves the tree behind; a change after this exchange marks it again.
        if (changedSinceTreeUpdate.exchange (false))
            valueTree.bringUpToDate();

        valueTree.load (*xml);
        takeLayoutFromValueTree();
        return modes;
    }

    void PluginState::takeLayoutFromValueTree()
    {
        auto order = valueTree.canonicalOrder();
        isCanonical = order.has_value();
        elementOrder = isCanonical ? std::move (*order) : std::vector<int>();
    }
}
