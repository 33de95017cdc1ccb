/*
 * Turns elements into XML text appended to a caller's string. An element goes out as its start
 * tag, its children by recursion and its end tag; names are copied raw, while attribute values
 * pass through the escaping. Whole numbers within the range given at construction come from a
 * table of ready spellings, and other numbers are spelt by the framework on the spot. Elements
 * with binary or repeated properties take a slower path that first gathers their attributes in a
 * list. Writing changes nothing in the writer itself.
 */
#include "StateTextWriter.h"

#include <algorithm>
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
            // The table starts all false, so control characters, the terminating zero and the four
            // characters with named entities stay out of it. The apostrophe is in it, as values
            // stand between double quotes.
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

        void writeCharacterReference (juce::uint32 character, std::string& out)
        {
            out += "&#";
            out += std::to_string (character);
            out += ';';
        }

        /** One character as the framework's writer puts it into an attribute value. */
        void writeEscapedCharacter (juce::uint32 character, std::string& out)
        {
            // The bound comes first, since the table ends at 127 and a larger code point would
            // index past it.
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
                    // The reference is decimal: a newline goes out as "&#10;" and U+00E9 as
                    // "&#233;".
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

                // The cast keeps a byte from 0x80 up from turning into a negative index where char
                // is signed. The terminating zero is not legal, so the run cannot pass the end of
                // the text.
                while ((unsigned char) *p < 0x80 && legalCharacters[(size_t) (unsigned char) *p])
                    ++p;

                out.append (run, (size_t) (p - run));
                const auto byte = (unsigned char) *p;

                if (byte == 0)
                    return;

                // An ASCII character is a single byte, so it needs no decoding.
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

                // An overlong sequence can decode to zero (bytes C0 80), and ends the text as a
                // plain zero byte does.
                if (codePoint == 0)
                    return;

                // The bytes C1 81 decode to 65 and so go out as a plain "A", not as a reference.
                writeEscapedCharacter (codePoint, out);
                p = character.getAddress();
            }
        }

        /** The name of the attribute the framework's writer makes of a property. */
        juce::String attributeNameOf (const StateElement::Property& property)
        {
            return property.value.isBinaryData() ? "base64:" + property.name : property.name;
        }

        /** Binary properties and properties that share an attribute name, which the framework's
            writer merges: rare enough to be written through a list of their own. */
        bool needsMerging (const StateElement& element)
        {
            const auto& properties = element.properties;

            for (size_t i = 0; i < properties.size(); ++i)
            {
                // A binary property "x" and a plain one "base64:x" make the same attribute name.
                // As one binary property is enough to choose merging, the loop below may compare
                // the plain names alone.
                if (properties[i].value.isBinaryData())
                    return true;

                for (size_t earlier = 0; earlier < i; ++earlier)
                    if (properties[earlier].name == properties[i].name)
                        return true;
            }

            return false;
        }

        /** The attributes as the framework's writer sets them: a name met again keeps its place and
            takes the later value. */
        std::vector<std::pair<juce::String, juce::String>> mergedAttributes (const StateElement& element)
        {
            std::vector<std::pair<juce::String, juce::String>> attributes;

            for (const auto& property : element.properties)
            {
                const auto name = attributeNameOf (property);
                const auto* data = property.value.getBinaryData();
                auto text = data != nullptr ? data->toBase64Encoding() : property.value.toString();
                // The search goes by the finished attribute name, prefix included. Properties a=1,
                // b=2, a=3 come out as a=3, b=2.
                auto same = std::find_if (attributes.begin(), attributes.end(),
                                          [&] (const auto& attribute) { return attribute.first == name; });

                if (same != attributes.end())
                    same->second = std::move (text);
                else
                    attributes.emplace_back (name, std::move (text));
            }

            return attributes;
        }
    }

    StateTextWriter::StateTextWriter (int lowestWholeNumber, int highestWholeNumber)
        : lowest (lowestWholeNumber)
    {
        // The framework spells each number itself, so the table agrees with what writeNumber would
        // get from it. A lowest above the highest leaves the table empty, and spellingOf then
        // returns nullptr for every value.
        for (auto value = lowestWholeNumber; value <= highestWholeNumber; ++value)
            wholeNumberTexts.push_back (juce::var ((double) value).toString().toStdString());
    }

    const std::string* StateTextWriter::spellingOf (int value) const noexcept
    {
        // Widened before subtracting, so that values far apart cannot overflow an int. With a
        // table from -150 to 300, -150 is at index 0, 127 at 277, and -151 gives -1 and so
        // nullptr.
        const auto index = (int64_t) value - lowest;
        return index >= 0 && index < (int64_t) wholeNumberTexts.size() ? &wholeNumberTexts[(size_t) index] : nullptr;
    }

    void StateTextWriter::writeElement (const StateElement& element, std::string& out) const
    {
        // The start tag is left open, because only the children decide whether "/>" or ">" closes
        // it.
        writeStartTag (element, out);

        if (element.children.empty())
        {
            out += "/>";
            return;
        }

        out += '>';

        for (const auto& child : element.children)
            writeElement (child, out);

        writeEndTag (element, out);
    }

    void StateTextWriter::writeEndTag (const StateElement& element, std::string& out) const
    {
        out += "</";
        writeRaw (element.type, out);
        out += '>';
    }

    void StateTextWriter::writeStartTag (const StateElement& element, std::string& out) const
    {
        out += '<';
        writeRaw (element.type, out);

        // Past this branch no property is binary and no name occurs twice, so the properties can
        // be written straight from the element in their order.
        if (needsMerging (element))
        {
            for (const auto& [name, text] : mergedAttributes (element))
            {
                out += ' ';
                writeRaw (name, out);
                out += "=\"";
                writeEscaped (text, out);
                out += '"';
            }

            return;
        }

        for (const auto& property : element.properties)
        {
            out += ' ';
            writeRaw (property.name, out);
            out += "=\"";
            writeValue (property.value, out);
            out += '"';
        }
    }

    void StateTextWriter::writeNumber (double number, std::string& out) const
    {
        // Parameter values are whole numbers, whose spelling is kept; -0.0 is spelt otherwise.
        const auto whole = std::abs (number) < 1.0e9 ? (int) number : 0;
        // The bound above keeps the cast within an int. A number beyond it, an infinity or a NaN
        // is compared with 0 instead, so the difference is not zero and the framework spells it;
        // 0.5 also fails, with a difference of 0.5.
        const auto isWhole = std::fpclassify (number - (double) whole) == FP_ZERO;

        if (isWhole && ! (whole == 0 && std::signbit (number)))
        {
            // A whole number outside the table gets nullptr here and falls through to the
            // framework's spelling.
            if (const auto* spelling = spellingOf (whole))
            {
                out += *spelling;
                return;
            }
        }

        writeEscaped (juce::var (number).toString(), out);
    }

    void StateTextWriter::writeValue (const juce::var& value, std::string& out) const
    {
        // Only a double may use the table, which holds the spellings of doubles; an integer or a
        // string keeps its own.
        if (value.isDouble())
            writeNumber ((double) value, out);
        else
            writeEscaped (value.toString(), out);
    }
}
