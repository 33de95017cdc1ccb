#include "StateBlob.h"

#include <cstring>

namespace halvestra::stateBlob
{
    namespace
    {
        /** The framework's XML parser never returns from an element whose text is followed by a
            processing instruction and more text (it steps back over the instruction again and
            again). The framework writes none after the declaration, so a state that holds one is
            refused. */
        bool hasProcessingInstructionAfterDeclaration (std::string_view text)
        {
            auto start = text.find_first_not_of (" \t\r\n");

            if (start != std::string_view::npos && text.substr (start, 5) == "<?xml")
            {
                const auto end = text.find ("?>", start);

                if (end == std::string_view::npos)
                    return true;

                start = end + 2;
            }

            return text.find ("<?", start == std::string_view::npos ? 0 : start) != std::string_view::npos;
        }
    }

    void wrap (const std::string& text, juce::MemoryBlock& destination)
    {
        // As copyXmlToBinary lays it out: the length field counts the text without its zero.
        destination.setSize (8 + text.size() + 1);
        auto* bytes = static_cast<char*> (destination.getData());
        const auto littleEndianMagic = juce::ByteOrder::swapIfBigEndian (magic);
        const auto length = juce::ByteOrder::swapIfBigEndian ((juce::uint32) text.size());
        std::memcpy (bytes, &littleEndianMagic, 4);
        std::memcpy (bytes + 4, &length, 4);
        std::memcpy (bytes + 8, text.data(), text.size());
        bytes[8 + text.size()] = 0;
    }

    std::string_view textOf (const void* data, int sizeInBytes)
    {
        if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != magic)
            return {};

        const auto length = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));

        if (length <= 0)
            return {};

        const auto* text = static_cast<const char*> (data) + 8;
        const auto available = (size_t) std::min (sizeInBytes - 8, length);
        const auto* end = static_cast<const char*> (std::memchr (text, 0, available));
        return { text, end != nullptr ? (size_t) (end - text) : available };
    }

    std::unique_ptr<juce::XmlElement> readXml (const void* data, int sizeInBytes)
    {
        const auto text = textOf (data, sizeInBytes);

        if (text.empty() || ! juce::CharPointer_UTF8::isValidString (text.data(), (int) text.size())
            || hasProcessingInstructionAfterDeclaration (text))
            return nullptr;

        // After a hexadecimal character reference that the text ends in ("&#x", "&#x4") the
        // framework's parser steps over the text's terminating zero and reads on; a second zero
        // ends its reading there instead of past the end of its buffer.
        std::string terminatedTwice (text);
        terminatedTwice.push_back ('\0');
        return juce::parseXML (juce::String::fromUTF8 (terminatedTwice.data(), (int) terminatedTwice.size()));
    }

    std::unique_ptr<juce::XmlElement> takeChildrenNamed (juce::XmlElement& root, const char* name)
    {
        std::unique_ptr<juce::XmlElement> first;

        for (auto* child = root.getChildByName (name); child != nullptr; child = root.getChildByName (name))
        {
            root.removeChildElement (child, false);

            if (first == nullptr)
                first.reset (child);
            else
                delete child;
        }

        return first;
    }

    std::optional<uint64_t> plainWholeNumber (std::string_view digits, size_t maxDigits)
    {
        if (digits.empty() || digits.size() > maxDigits
            || digits.find_first_not_of ("0123456789") != std::string_view::npos
            || (digits.size() > 1 && digits.front() == '0'))
            return {};

        uint64_t value = 0;

        for (const auto digit : digits)
            value = value * 10 + (uint64_t) (digit - '0');

        return value;
    }
}
