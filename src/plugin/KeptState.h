#pragma once

#include "ElementUpdates.h"
#include "StateElement.h"
#include "StateParameters.h"
#include "model/ModeSettings.h"

#include <optional>
#include <vector>

namespace halvestra
{
    /** A state outside the canonical form (unknown elements or attributes on the root, values
        written otherwise), kept as it came and written out again exactly as the framework's
        parameter tree would keep and write it: each parameter is tied to the last element that
        names it, a parameter the state does not name gets an element of its own after the others,
        and an element takes its parameter's value only when the framework's tree would write it
        there (see ElementUpdates). */
    class KeptState
    {
    public:
        KeptState (const juce::XmlElement& xml, const StateParameters& parameters);

        /** Sets each parameter an element names to the element's value (or to its default, when
            the element holds none), element by element in the order they stand; then the elements
            of the parameters that changed take their values. */
        void applyToParameters (ElementUpdates& updates);

        /** The elements whose parameters changed since take their values. */
        void takeChangedValues (ElementUpdates& updates);

        /** The state blob, with the modes' elements after all others. */
        void write (const ModeSettings& modes, juce::MemoryBlock& destination) const;

        /** The parameters in the order their elements stand, when the state has come to be in
            canonical form; nothing otherwise. */
        std::optional<std::vector<int>> canonicalOrder() const;

    private:
        /** The element of a parameter the state does not name: its ID and this value. */
        struct AddedElement
        {
            int parameter;
            float value;
        };

        void setParameter (int index, float value, ElementUpdates& updates) const;
        float valueOf (const StateElement& element, int parameter) const;

        const StateParameters& parameters;
        StateElement root;

        // For each of the root's children, the parameter its ID names, or -1.
        std::vector<int> parameterOfChild;
        std::vector<AddedElement> added;

        // For each parameter, its element: a child of the root, or past them one of the added.
        std::vector<size_t> elementOf;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KeptState)
    };
}
