#include "PluginState.h"

#include <set>

namespace halvestra
{
    std::unique_ptr<juce::XmlElement> readStateXml (const void* data, int sizeInBytes)
    {
        constexpr juce::uint32 magic = 0x21324356;

        if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != magic)
            return nullptr;

        const auto length = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));

        if (length <= 0)
            return nullptr;

        const auto* text = static_cast<const char*> (data) + 8;
        const auto textBytes = std::min (sizeInBytes - 8, length);

        if (! juce::CharPointer_UTF8::isValidString (text, textBytes))
            return nullptr;

        return juce::parseXML (juce::String::fromUTF8 (text, textBytes));
    }

    void nameEveryParameter (juce::ValueTree& tree, const juce::Array<juce::AudioProcessorParameter*>& parameters)
    {
        std::set<juce::String> named;

        for (const auto& child : tree)
            named.insert (child.getProperty ("id").toString());

        for (auto* parameter : parameters)
        {
            auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);

            if (ranged == nullptr || named.count (ranged->paramID) > 0)
                continue;

            juce::ValueTree child ("PARAM");
            child.setProperty ("id", ranged->paramID, nullptr);
            child.setProperty ("value", ranged->convertFrom0to1 (ranged->getValue()), nullptr);
            tree.appendChild (child, nullptr);
        }
    }
}
