/*
 * Saves the parameters and modes into a blob and loads them back, along one of two paths. While
 * kept is null, a save writes the parameters directly in elementOrder; otherwise the kept tree
 * first takes over the changed values and is then written. A load tries the canonical text first
 * and falls back to the XML parser, and its result decides which path later saves take. Both hold
 * stateLock while they use kept and elementOrder; the listener callback only passes an index to
 * updates.
 */
#include "PluginState.h"
#include "CanonicalState.h"
#include "StateBlob.h"

#include <algorithm>
#include <numeric>

namespace halvestra
{
    PluginState::PluginState (juce::AudioProcessor& processor)
        : parameters (processor)
    {
        jassert (parameters.size() == processor.getParameters().size());

        for (int i = 0; i < parameters.size(); ++i)
            parameters.get (i).addListener (this);

        // A new parameter tree holds the parameters' elements in the order of their IDs.
        elementOrder.resize ((size_t) parameters.size());
        std::iota (elementOrder.begin(), elementOrder.end(), 0);
        // Sorts parameter indices by ID: with the IDs b, a, c at 0, 1, 2 the order becomes 1, 0,
        // 2.
        std::sort (elementOrder.begin(), elementOrder.end(),
                   [this] (int a, int b) { return parameters.idOf (a) < parameters.idOf (b); });
    }

    PluginState::~PluginState()
    {
        for (int i = 0; i < parameters.size(); ++i)
            parameters.get (i).removeListener (this);
    }

    void PluginState::parameterValueChanged (int index, float)
    {
        // Takes no stateLock: load() holds it while applying values, so a callback on that thread
        // would block on itself.
        updates.hear (index);
    }

    void PluginState::save (juce::MemoryBlock& destination, const ModeSettings& modes)
    {
        const std::lock_guard<std::mutex> lock (stateLock);

        if (kept == nullptr)
        {
            canonicalState::write (elementOrder, parameters, modes, destination);
            return;
        }

        kept->takeChangedValues (updates);
        kept->write (modes, destination);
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
            kept.reset();
            return parsed->modes;
        }

        // Another plug-in's state, however it is wrapped, is none of this one's.
        const auto xml = stateBlob::readXml (data, sizeInBytes);

        if (xml == nullptr || ! xml->hasTagName (stateBlob::rootName))
            return {};

        // The modes are no part of the parameters' tree; a malformed one refuses the whole state.
        const auto modes = modeElements::takeFrom (*xml);

        if (! modes.has_value())
            return {};

        auto state = std::make_unique<KeptState> (*xml, parameters);
        state->applyToParameters (updates);
        keepOrMakeCanonical (std::move (state));
        return modes;
    }

    void PluginState::keepOrMakeCanonical (std::unique_ptr<KeptState> state)
    {
        // An order means the parameters alone can reproduce this state, so the tree is dropped.
        if (auto order = state->canonicalOrder())
        {
            elementOrder = std::move (*order);
            kept.reset();
            return;
        }

        kept = std::move (state);
    }
}
