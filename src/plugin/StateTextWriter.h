#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <string>
#include <vector>

namespace halvestra
{
    /** Writes a value tree into a state blob byte for byte as the framework does it (the tree's
        createXml written by AudioProcessor::copyXmlToBinary), straight from the tree: no XML
        elements are built and every character is escaped in one pass.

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

        /** The blob: magic, length, the declaration, the tree on one line and a terminating zero. */
        void writeBlob (const juce::ValueTree& tree, juce::MemoryBlock& destination) const;

    private:
        void writeElement (const juce::ValueTree& tree, std::string& out) const;

        /** Writes the element unless it needs the framework's writer; then false, with part written. */
        bool writeOwnElement (const juce::ValueTree& tree, std::string& out) const;
        void writeValue (const juce::var& value, std::string& out) const;

        int lowest;
        std::vector<std::string> wholeNumberTexts;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StateTextWriter)
    };
}
