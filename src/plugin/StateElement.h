#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace halvestra
{
    /** An element of a state as the framework's value tree keeps one read from XML: its name, its
        attributes as properties in the order they stand (an attribute named "base64:..." whose
        value decodes as binary data under the rest of its name) and its child elements; text
        between elements is dropped. */
    struct StateElement
    {
        struct Property
        {
            juce::String name;
            juce::var value;
        };

        juce::String type;
        std::vector<Property> properties;
        std::vector<StateElement> children;

        static StateElement fromXml (const juce::XmlElement& xml);

        /** The first property of this name, as the value tree finds it; nullptr when there is none. */
        const juce::var* find (const juce::String& name) const noexcept;
        juce::var* find (const juce::String& name) noexcept;

        JUCE_LEAK_DETECTOR (StateElement)
    };
}
