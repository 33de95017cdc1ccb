#pragma once

#include "StateElement.h"

#include <string>
#include <vector>

namespace halvestra
{
    /** Writes a state's elements byte for byte as the framework writes its value tree (the tree's
        createXml written by AudioProcessor::copyXmlToBinary on one line), straight from the
        elements: no XML is built and every character is escaped in one pass.

        That covers everything the framework's writer does with a tree read from any state:
        attribute values escaped, text written as UTF-8 code points, binary properties as
        "base64:" attributes, and two properties that make the same attribute name written once,
        where the first stood, with the last one's value. */
    class StateTextWriter
    {
    public:
        /** Keeps how the framework writes every whole number from lowest to highest. */
        StateTextWriter (int lowestWholeNumber, int highestWholeNumber);

        /** How the framework writes a whole number (as a double), or nullptr outside the range. */
        const std::string* spellingOf (int value) const noexcept;

        /** The element with its children, as "<name attributes/>" or "<name attributes>...</name>". */
        void writeElement (const StateElement& element, std::string& out) const;

        /** "<name attributes", for an element whose children are written otherwise. */
        void writeStartTag (const StateElement& element, std::string& out) const;

        /** "</name>". */
        void writeEndTag (const StateElement& element, std::string& out) const;

        /** A number as the framework writes a value tree's property that holds it. */
        void writeNumber (double number, std::string& out) const;

    private:
        void writeValue (const juce::var& value, std::string& out) const;

        int lowest;
        std::vector<std::string> wholeNumberTexts;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StateTextWriter)
    };
}
