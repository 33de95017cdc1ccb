/*
 * Reads plug-in state from one strict spelling of its XML and writes it back in that spelling.
 * parse walks the text once from left to right and returns nothing at the first departure, without
 * having set a parameter, so another parser can still take the whole text. apply then sets the
 * values it found and returns an element order, which write needs to lay out the next state. parse
 * and write share the declaration, the element spelling and the place of the modes, so a change to
 * one must be matched in the other.
 */
#include "CanonicalState.h"
#include "StateBlob.h"

namespace halvestra::canonicalState
{
    namespace
    {
        /** Reads the canonical form exactly: any other spelling is left to the framework's parser. */
        class Scanner
        {
        public:
            // Keeps a view, not a copy, so the text must outlive the scanner and any piece taken
            // from it.
            explicit Scanner (std::string_view textToScan)
                : text (textToScan)
            {
            }

            bool startsWith (std::string_view expected) const
            {
                // Near the end substr gives a shorter piece, which simply compares unequal. The
                // position must not pass the end, where substr would throw.
                return text.substr (position, expected.size()) == expected;
            }

            // Moves on only when the whole expected text is there, so after a failure the caller
            // can try something else at the same place.
            bool take (std::string_view expected)
            {
                if (! startsWith (expected))
                    return false;

                position += expected.size();
                return true;
            }

            void skipWhitespace()
            {
                while (position < text.size()
                       && (text[position] == ' ' || text[position] == '\t' || text[position] == '\n'
                           || text[position] == '\r'))
                    ++position;
            }

            // Stops at the quote without consuming it, which is why the texts taken next begin
            // with one. Without a further quote it returns an empty view and stays where it is.
            std::string_view takeUntilQuote()
            {
                const auto quote = text.find ('"', position);

                if (quote == std::string_view::npos)
                    return {};

                const auto taken = text.substr (position, quote - position);
                position = quote;
                return taken;
            }

            bool atEnd() const noexcept { return position == text.size(); }

            std::string_view rest() const noexcept { return text.substr (position); }
            void skip (size_t numChars) noexcept { position += numChars; }

        private:
            std::string_view text;
            size_t position = 0;
        };

        constexpr std::string_view parameterStart = "<PARAM id=\"";

        /** ASCII without character references: what the canonical form is written in. */
        bool isPlainAscii (std::string_view text)
        {
            // The cast matters where char is signed: bytes from 0x80 up would be negative there
            // and slip through the comparison.
            for (auto c : text)
                if ((unsigned char) c >= 0x80 || c == '&')
                    return false;

            return true;
        }

        /** "-12.0" as a whole number; nothing for any other spelling. */
        std::optional<int> wholeNumber (std::string_view text)
        {
            if (text.size() < 3 || text.substr (text.size() - 2) != ".0")
                return {};

            auto digits = text.substr (0, text.size() - 2);
            const auto negative = digits.front() == '-';

            if (negative)
                digits.remove_prefix (1);

            // "-.0" gets this far with no digits left. Six digits at most keep the value within
            // 999999, so the sum below cannot overflow an int.
            if (digits.empty() || digits.size() > 6)
                return {};

            int value = 0;

            for (auto c : digits)
            {
                if (c < '0' || c > '9')
                    return {};

                value = value * 10 + (c - '0');
            }

            // Odd spellings such as "007.0" do come out as a number, here 7. It is the comparison
            // with the writer's spelling in parseElement that settles whether they are accepted.
            return negative ? -value : value;
        }

        /** The next element of the canonical form, or nothing where the text holds anything else. */
        std::optional<Element> parseElement (Scanner& scanner, const StateParameters& parameters,
                                             const std::vector<bool>& named)
        {
            if (! scanner.take (parameterStart))
                return {};

            const auto parameter = parameters.indexOf (scanner.takeUntilQuote());

            // The order counts: the index is used only once it is known to exist. An ID named
            // before is refused, so no parameter appears twice in the result.
            if (! parameter.has_value() || named[(size_t) *parameter] || ! scanner.take ("\" value=\""))
                return {};

            const auto valueText = scanner.takeUntilQuote();
            const auto value = wholeNumber (valueText);

            if (! value.has_value() || ! scanner.take ("\"/>"))
                return {};

            // Only a value in range, spelt as the framework spells it, reads the same both ways.
            const auto& range = parameters.get (*parameter).getNormalisableRange();
            // A null spelling means the writer has none for this value, and the element is then
            // refused.
            const auto* spelling = parameters.getWriter().spellingOf (*value);

            if ((float) *value < range.start || (float) *value > range.end || spelling == nullptr
                || *spelling != valueText)
                return {};

            return Element { *parameter, *value };
        }
    }

    std::optional<Parsed> parse (std::string_view text, const StateParameters& parameters)
    {
        // Covers the whole text at once, the modes' part included, so IDs and values can be
        // compared byte for byte later on.
        if (! isPlainAscii (text))
            return {};

        Scanner scanner (text);
        // The result is ignored on purpose: text without the declaration is accepted too.
        scanner.take (stateBlob::declaration);
        scanner.skipWhitespace();

        if (! scanner.take ("<params>"))
            return {};

        std::vector<bool> named ((size_t) parameters.size(), false);
        Parsed parsed;
        auto& elements = parsed.elements;
        elements.reserve ((size_t) parameters.size());

        // Each pass takes one parameter element, or ends the loop at the closing tag, or returns
        // nothing.
        for (;;)
        {
            scanner.skipWhitespace();

            if (scanner.take ("</params>"))
                break;

            // The modes' elements, when there are any, come last.
            if (! scanner.startsWith (parameterStart))
            {
                // Yields the modes and the number of characters they took up, which the scanner
                // has to skip itself. Only whitespace and the closing tag may follow, so a
                // parameter after the modes is refused.
                const auto modes = modeElements::parse (scanner.rest());

                if (! modes.has_value())
                    return {};

                parsed.modes = modes->first;
                scanner.skip (modes->second);
                scanner.skipWhitespace();

                if (! scanner.take ("</params>"))
                    return {};

                break;
            }

            const auto element = parseElement (scanner, parameters, named);

            if (! element.has_value())
                return {};

            named[(size_t) element->parameter] = true;
            elements.push_back (*element);
        }

        scanner.skipWhitespace();

        // Whitespace may trail the closing tag, but any other character makes the whole text
        // non-canonical.
        if (! scanner.atEnd())
            return {};

        return parsed;
    }

    // With three parameters and elements for 2 and then 0, the order returned is 2, 0, 1. It holds
    // each parameter once as long as the elements do, which parse ensures.
    std::vector<int> apply (const std::vector<Element>& elements, const StateParameters& parameters)
    {
        std::vector<bool> named ((size_t) parameters.size(), false);
        std::vector<int> elementOrder;

        // In the order of the elements, as the value tree sets them.
        for (const auto& element : elements)
        {
            auto& parameter = parameters.get (element.parameter);

            // A parameter already at its value is not set again, so the host is not notified of a
            // change that did not happen.
            if (parameters.currentValue (element.parameter) != element.value)
                parameter.setValueNotifyingHost (parameter.convertTo0to1 ((float) element.value));

            named[(size_t) element.parameter] = true;
            elementOrder.push_back (element.parameter);
        }

        // A parameter the state does not name keeps its value and is written after the others.
        for (int parameter = 0; parameter < parameters.size(); ++parameter)
            if (! named[(size_t) parameter])
                elementOrder.push_back (parameter);

        return elementOrder;
    }

    // Appends to the text and escapes nothing, so the ID and value must be free of quotes and
    // other characters special to XML.
    void writeElement (const StateParameters& parameters, int parameter, std::string_view valueText, std::string& out)
    {
        out += "<PARAM id=\"";
        out += parameters.idOf (parameter);
        out += "\" value=\"";
        out += valueText;
        out += "\"/>";
    }

    void write (const std::vector<int>& elementOrder, const StateParameters& parameters, const ModeSettings& modes,
                juce::MemoryBlock& destination)
    {
        std::string text;
        text.reserve (1 << 16);
        text += stateBlob::declaration;
        // The space before the tag is whitespace that parse skips after the declaration.
        text += " <params>";

        for (auto parameter : elementOrder)
            writeElement (parameters, parameter,
                          *parameters.getWriter().spellingOf (parameters.currentValue (parameter)), text);

        // The modes must stay behind the last parameter, since parse accepts nothing but the
        // closing tag after them.
        text += modeElements::text (modes);
        text += "</params>";
        stateBlob::wrap (text, destination);
    }
}
