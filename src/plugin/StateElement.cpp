/*
 * Copies an XML element and the elements below it into StateElements, keeping the order of
 * attributes and children and dropping text. Attributes become properties, which find() searches
 * from the front.
 */
#include "StateElement.h"

namespace halvestra
{
    namespace
    {
        StateElement::Property propertyOf (const juce::String& name, const juce::String& value)
        {
            static const juce::String binaryPrefix ("base64:");

            if (name.startsWith (binaryPrefix))
            {
                juce::MemoryBlock data;

                // An attribute "base64:x" that decodes becomes a binary property "x"; one that
                // does not keeps its full name and its text.
                if (data.fromBase64Encoding (value))
                    return { name.substring (binaryPrefix.length()), juce::var (std::move (data)) };
            }

            return { name, juce::var (value) };
        }
    }

    StateElement StateElement::fromXml (const juce::XmlElement& xml)
    {
        StateElement element;
        element.type = xml.getTagName();

        const auto numAttributes = xml.getNumAttributes();
        element.properties.reserve ((size_t) numAttributes);

        for (int i = 0; i < numAttributes; ++i)
            element.properties.push_back (propertyOf (xml.getAttributeName (i), xml.getAttributeValue (i)));

        for (const auto* child : xml.getChildIterator())
            if (! child->isTextElement())
                element.children.push_back (fromXml (*child));

        return element;
    }

    // The pointer leads into properties, so adding or removing one can invalidate it; null means
    // no such name.
    const juce::var* StateElement::find (const juce::String& name) const noexcept
    {
        for (const auto& property : properties)
            if (property.name == name)
                return &property.value;

        return nullptr;
    }

    juce::var* StateElement::find (const juce::String& name) noexcept
    {
        // Without as_const this overload would call itself for ever.
        return const_cast<juce::var*> (std::as_const (*this).find (name));
    }
}
