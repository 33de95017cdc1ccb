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

    void PluginState::save (juce::MemoryBlock& destination)
    {
        const std::lock_guard<std::mutex> lock (stateLock);

        if (isCanonical)
        {
            canonicalState::write (elementOrder, parameters, destination);
            return;
        }

        changedSinceTreeUpdate.store (false);
        valueTree.save (destination);
    }

    bool PluginState::load (const void* data, int sizeInBytes)
    {
        const auto text = stateBlob::textOf (data, sizeInBytes);

        if (text.empty())
            return false;

        const std::lock_guard<std::mutex> lock (stateLock);

        if (const auto elements = canonicalState::parse (text, parameters))
        {
            elementOrder = canonicalState::apply (*elements, parameters);
            isCanonical = true;
            return true;
        }

        const auto xml = stateBlob::readXml (data, sizeInBytes);

        if (xml == nullptr)
            return false;

        // Only a parameter change leaves the tree behind; a change after this exchange marks it again.
        if (changedSinceTreeUpdate.exchange (false))
            valueTree.bringUpToDate();

        valueTree.load (*xml);
        takeLayoutFromValueTree();
        return true;
    }

    void PluginState::takeLayoutFromValueTree()
    {
        auto order = valueTree.canonicalOrder();
        isCanonical = order.has_value();
        elementOrder = isCanonical ? std::move (*order) : std::vector<int>();
    }
}
