#pragma once

#include "ModeElements.h"
#include "StateParameters.h"

#include <optional>
#include <string_view>
#include <vector>

/** The state's canonical form, which almost every state is: one "PARAM" element per parameter,
    with its ID and its value spelt as the framework spells a number. Such a state is read straight
    into the parameters and written straight from them, in the order its elements stand. */
namespace halvestra::canonicalState
{
    struct Element
    {
        int parameter;
        int value;
    };

    /** The parameters' elements and the modes (the defaults unless elements after the
        parameters' say otherwise). */
    struct Parsed
    {
        std::vector<Element> elements;
        ModeSettings modes;
    };

    /** Reads text in the canonical form exactly; nothing for any other spelling, which is left to
        the framework's value tree. */
    std::optional<Parsed> parse (std::string_view text, const StateParameters& parameters);

    /** Sets the parameters in the order of the elements, as the value tree sets them; returns the
        order the next save writes them in (a parameter the state does not name after the others). */
    std::vector<int> apply (const std::vector<Element>& elements, const StateParameters& parameters);

    /** A parameter's element in the canonical form, with its value written thus. */
    void writeElement (const StateParameters& parameters, int parameter, std::string_view valueText, std::string& out);

    /** The state blob of the parameters' values, in an element order, and of the modes. */
    void write (const std::vector<int>& elementOrder, const StateParameters& parameters, const ModeSettings& modes,
                juce::MemoryBlock& destination);
}
