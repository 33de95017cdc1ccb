#include "StateTextWriter.h"
#include "StateBlob.h"

#include <array>
#include <cmath>
#include <cstring>

namespace halvestra
{
    namespace
    {
        /** The characters the framework's XML writer leaves as they are; it escapes all others. */
        constexpr std::array<bool, 128> makeLegalCharacters()
        {
            std::array<bool, 128> legal {};

            for (int c = 0; c < 128; ++c)
                legal[(size_t) c] = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');

            for (auto c : std::string_view (" .,;:-()_+=?!$#@[]/|*%~{}'\\"))
                legal[(size_t) c] = true;

            return legal;
        }

        constexpr auto legalCharacters = makeLegalCharacters();

        void writeRaw (const juce::String& text, std::string& out)
        {
            out.append (text.toRawUTF8());
        }

        void writeRaw (const juce::Identifier& name, std::string& out)
        {
            out.append (name.getCharPointer().getAddress());
        }

        void writeCharacterReference (juce::uint32 character, std::string& out)
        {
            out += "&#";
            out += std::to_string (character);
            out += ';';
        }

        /** One character as the framework's writer puts it into an attribute value. */
        void writeEscapedCharacter (juce::uint32 character, std::string& out)
        {
            if (character < 128 && legalCharacters[(size_t) character])
            {
                out += (char) character;
                return;
            }

            switch (character)
            {
                case '&':
                    out += "&amp;";
                    break;
                case '"':
                    out += "&quot;";
                    break;
                case '>':
                    out += "&gt;";
                    break;
                case '<':
                    out += "&lt;";
                    break;
                default:
                    writeCharacterReference (character, out);
                    break;
            }
        }

        /** An attribute value as the framework escapes it: newlines too become references. */
        void writeEscaped (const juce::String& text, std::string& out)
        {
            for (auto* p = text.toRawUTF8(); *p != 0;)
            {
                // Characters that stay as they are go out a run at a time.
                auto* run = p;

                while ((unsigned char) *p < 0x80 && legalCharacters[(size_t) (unsigned char) *p])
                    ++p;

                out.append (run, (size_t) (p - run));
                const auto byte = (unsigned char) *p;

                if (byte == 0)
                    return;

                if (byte < 0x80)
                {
                    writeEscapedCharacter (byte, out);
                    ++p;
                    continue;
                }

                // Decoded exactly as the framework's writer decodes it: an overlong sequence can
                // stand for a character it writes as it is.
                juce::CharPointer_UTF8 character (p);
                const auto codePoint = (juce::uint32) character.getAndAdvance();

                if (codePoint == 0)
                    return;

                writeEscapedCharacter (codePoint, out);
                p = character.getAddress();
            }
        }

        bool sharesNameWithEarlierProperty (const juce::ValueTree& tree, int index, const juce::Identifier& name)
        {
            for (int earlier = 0; earlier < index; ++earlier)
                if (tree.getPropertyName (earlier) == name)
                    return true;

            return false;
        }
    }

    StateTextWriter::StateTextWriter (int lowestWholeNumber, int highestWholeNumber)
        : lowest (lowestWholeNumber)
    {
        for (auto value = lowestWholeNumber; value <= highestWholeNumber; ++value)
            wholeNumberTexts.push_back (juce::var ((double) value).toString().toStdString());
    }

    const std::string* StateTextWriter::spellingOf (int value) const noexcept
    {
        const auto index = (int64_t) value - lowest;
        return index >= 0 && index < (int64_t) wholeNumberTexts.size() ? &wholeNumberTexts[(size_t) index] : nullptr;
    }

    void StateTextWriter::writeBlob (const juce::ValueTree& tree, juce::MemoryBlock& destination) const
    {
        // The framework writes nothing for a tree that is not there.
        if (! tree.isValid())
            return;

        std::string text;
        text.reserve (1 << 16);
        text += stateBlob::declaration;
        text += ' ';
        writeElement (tree, text);
        stateBlob::wrap (text, destination);
    }

    void StateTextWriter::writeElement (const juce::ValueTree& tree, std::string& out) const
    {
        const auto start = out.size();

        // Binary properties and properties that share an attribute name are rare enough to leave
        // to the framework's own writer.
        if (! writeOwnElement (tree, out))
        {
            out.resize (start);

            if (const auto xml = tree.createXml())
                writeRaw (xml->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()), out);
        }
    }

    bool StateTextWriter::writeOwnElement (const juce::ValueTree& tree, std::string& out) const
    {
        const auto type = tree.getType();
        out += '<';
        writeRaw (type, out);

        for (int i = 0; i < tree.getNumProperties(); ++i)
        {
            const auto name = tree.getPropertyName (i);
            const auto& value = tree.getProperty (name);

            if (value.isBinaryData() || sharesNameWithEarlierProperty (tree, i, name))
                return false;

            out += ' ';
            writeRaw (name, out);
            out += "=\"";
            writeValue (value, out);
            out += '"';
        }

        if (tree.getNumChildren() == 0)
        {
            out += "/>";
            return true;
        }

        out += '>';

        for (const auto& child : tree)
            writeElement (child, out);

        out += "</";
        writeRaw (type, out);
        out += '>';
        return true;
    }

    void StateTextWriter::writeValue (const juce::var& value, std::string& out) const
    {
        if (value.isDouble())
        {
            // Parameter values are whole numbers, whose spelling is kept; -0.0 is spelt otherwise.
            const auto number = (double) value;
            const auto whole = std::abs (number) < 1.0e9 ? (int) number : 0;

            const auto isWhole = std::fpclassify (number - (double) whole) == FP_ZERO;

            if (isWhole && ! (whole == 0 && std::signbit (number)))
            {
                if (const auto* spelling = spellingOf (whole))
                {
                    out += *spelling;
                    return;
                }
            }
        }

        writeEscaped (value.toString(), out);
    }
}
