/*
 * Keeps a state as a tree of elements and ties every parameter to one of them by index. Applying
 * the state pushes the elements' values into the parameters; afterwards changes flow the other
 * way, from ElementUpdates into the elements, and writing prints the elements as they then stand.
 * Values must therefore be taken in before writing, since write() does not look for changes
 * itself. The indices in the tables stay valid because no child or added element is inserted or
 * removed after construction.
 */
#include "KeptState.h"
#include "CanonicalState.h"
#include "ModeElements.h"
#include "StateBlob.h"

#include <cmath>

namespace halvestra
{
    namespace
    {
        /** The names the framework's parameter tree gives a state's root, elements and attributes. */
        struct StateNames
        {
            const juce::String params { stateBlob::rootName }, param { "PARAM" }, id { "id" }, value { "value" };
        };

        const StateNames& names()
        {
            // Built on the first call and shared from then on, so the strings are not made again
            // for each lookup.
            static const StateNames stateNames;
            return stateNames;
        }

        /** Whether a value written as a number reads as this parameter value in canonical form. */
        bool isCanonicalNumber (float value, int parameterValue)
        {
            // Minus zero is equal to 0 in the subtraction, so its sign is tested separately.
            return std::fpclassify (value - (float) parameterValue) == FP_ZERO && ! std::signbit (value);
        }
    }

    KeptState::KeptState (const juce::XmlElement& xml, const StateParameters& stateParameters)
        : parameters (stateParameters),
          root (StateElement::fromXml (xml)),
          parameterOfChild (root.children.size(), -1),
          elementOf ((size_t) stateParameters.size(), SIZE_MAX)
    {
        for (size_t i = 0; i < root.children.size(); ++i)
        {
            const auto* id = root.children[i].find (names().id);
            const auto idText = id != nullptr ? id->toString().toStdString() : std::string();

            if (const auto parameter = parameters.indexOf (idText))
            {
                // A later element with the same ID overwrites elementOf, so the last one wins,
                // while parameterOfChild still names the parameter for both.
                parameterOfChild[i] = *parameter;
                elementOf[(size_t) *parameter] = i;
            }
        }

        // The framework would set a parameter the state does not name to its default; a partial
        // state leaves it as it is.
        for (int parameter = 0; parameter < parameters.size(); ++parameter)
        {
            if (elementOf[(size_t) parameter] != SIZE_MAX)
                continue;

            const auto& ranged = parameters.get (parameter);
            // Added elements are numbered on from the root's children: with 3 children, the first
            // added one is number 3 and the next is number 4. The number is taken before the push,
            // while added.size() is still the new element's place.
            elementOf[(size_t) parameter] = root.children.size() + added.size();
            added.push_back ({ parameter, ranged.convertFrom0to1 (ranged.getValue()) });
        }
    }

    void KeptState::applyToParameters (ElementUpdates& updates)
    {
        // Whatever the elements of the state before waited for went with it.
        updates.clearWaiting();

        // Of two elements naming the same parameter both are applied in turn, so the later value
        // is the one that stands.
        for (size_t i = 0; i < root.children.size(); ++i)
            if (const auto parameter = parameterOfChild[i]; parameter >= 0)
                setParameter (parameter, valueOf (root.children[i], parameter), updates);

        for (const auto& element : added)
            setParameter (element.parameter, element.value, updates);

        takeChangedValues (updates);
    }

    void KeptState::setParameter (int index, float value, ElementUpdates& updates) const
    {
        // The comparison is with the value last heard, in the parameter's own units, and an equal
        // one is not sent, which spares the host a notification.
        if (ElementUpdates::same (value, updates.lastHeard (index)))
            return;

        auto& parameter = parameters.get (index);
        // The host is told a value from 0 to 1, so the element's value is converted first.
        parameter.setValueNotifyingHost (parameter.convertTo0to1 (value));
    }

    float KeptState::valueOf (const StateElement& element, int parameter) const
    {
        if (const auto* value = element.find (names().value))
            return (float) *value;

        const auto& ranged = parameters.get (parameter);
        return ranged.convertFrom0to1 (ranged.getDefaultValue());
    }

    void KeptState::takeChangedValues (ElementUpdates& updates)
    {
        for (int parameter = 0; parameter < parameters.size(); ++parameter)
        {
            // The flag is taken before the value is read. Clearing it afterwards could wipe out a
            // change heard in between.
            if (! updates.takeWaiting (parameter))
                continue;

            const auto value = updates.lastHeard (parameter);
            const auto element = elementOf[(size_t) parameter];

            // Numbers from root.children.size() on belong to the added elements, so subtracting it
            // gives the place in that list.
            if (element >= root.children.size())
            {
                auto& addedValue = added[element - root.children.size()].value;

                if (! ElementUpdates::same (addedValue, value))
                    addedValue = value;

                continue;
            }

            auto& child = root.children[element];

            if (auto* property = child.find (names().value))
            {
                // A value that counts as the same leaves the property untouched, and with it the
                // spelling the state came with.
                if (! ElementUpdates::same ((float) *property, value))
                    *property = (double) value;
            }
            else
            {
                // An element that came without a value gets one now, behind its other properties.
                child.properties.push_back ({ names().value, (double) value });
            }
        }
    }

    void KeptState::write (const ModeSettings& modes, juce::MemoryBlock& destination) const
    {
        const auto& writer = parameters.getWriter();
        // Made before the root is written, because the root may close itself only if the modes
        // have nothing to add either.
        const auto modesText = modeElements::text (modes);

        std::string text;
        text.reserve (1 << 16);
        text += stateBlob::declaration;
        text += ' ';
        writer.writeStartTag (root, text);

        if (root.children.empty() && added.empty() && modesText.empty())
        {
            text += "/>";
        }
        else
        {
            text += '>';

            for (const auto& child : root.children)
                writer.writeElement (child, text);

            for (const auto& element : added)
            {
                // Added elements have no spelling of their own to keep, so their number is
                // formatted here and the rest of the element is written in canonical form.
                std::string value;
                writer.writeNumber (element.value, value);
                canonicalState::writeElement (parameters, element.parameter, value, text);
            }

            text += modesText;
            writer.writeEndTag (root, text);
        }

        stateBlob::wrap (text, destination);
    }

    std::optional<std::vector<int>> KeptState::canonicalOrder() const
    {
        // The count must match exactly. As each child below has to be the one element tied to its
        // parameter, and added ones belong to parameters without a child, equal counts mean that
        // the order names every parameter once.
        if (root.type != names().params || ! root.properties.empty()
            || root.children.size() + added.size() != (size_t) parameters.size())
            return {};

        std::vector<int> order;
        order.reserve ((size_t) parameters.size());

        for (size_t i = 0; i < root.children.size(); ++i)
        {
            const auto& child = root.children[i];
            const auto parameter = parameterOfChild[i];

            // A parameter named twice is tied to its last element only.
            if (child.type != names().param || ! child.children.empty() || child.properties.size() != 2
                || child.properties[0].name != names().id || child.properties[1].name != names().value || parameter < 0
                || elementOf[(size_t) parameter] != i)
                return {};

            // The text has to be the canonical spelling of the parameter's current value, not
            // merely an equal number. An element that has not yet taken a changed value therefore
            // fails as well.
            const auto* spelling = parameters.getWriter().spellingOf (parameters.currentValue (parameter));

            if (spelling == nullptr || child.properties[1].value.toString() != juce::StringRef (spelling->c_str()))
                return {};

            order.push_back (parameter);
        }

        for (const auto& element : added)
        {
            // An added element holds a number and no text, so here it is the number that has to
            // match.
            if (! isCanonicalNumber (element.value, parameters.currentValue (element.parameter)))
                return {};

            order.push_back (element.parameter);
        }

        return order;
    }
}
