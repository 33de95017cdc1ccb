/*
 * Writes the groove into the state and reads it back. The string and the tree are built from the
 * same settings in the same order, and both come out empty for the defaults. Both ways of reading
 * end in one strict reader that gives up on the whole element at the first thing it cannot take.
 * The text route goes further and compares the result, written out again, with what it was given,
 * so a different spelling falls through to the XML route. Nothing is shared between calls.
 */
#include "GrooveElement.h"
#include "StateBlob.h"

#include <cstdlib>
#include <vector>

namespace halvestra
{
    namespace grooveElement
    {
        namespace
        {
            constexpr char noteName[] = "NOTE";

            /** A whole number as the element spells it: plain digits, a minus sign before them. */
            std::optional<int> wholeNumber (std::string_view text)
            {
                // The sign is taken off before the digits are read and put back at the end: "-4"
                // is read as "4" and comes back as -4, while "4" goes through whole.
                const auto negative = ! text.empty() && text.front() == '-';
                const auto value = stateBlob::plainWholeNumber (negative ? text.substr (1) : text, 3);

                if (! value.has_value())
                    return {};

                return negative ? -(int) *value : (int) *value;
            }

            std::optional<int> numberInRange (const juce::String& text, int lowest, int highest)
            {
                // Both bounds are inclusive, and text that is no whole number gives the same empty
                // result as a number out of range, so callers need one test.
                const auto value = wholeNumber (text.toStdString());

                if (! value.has_value() || *value < lowest || *value > highest)
                    return {};

                return value;
            }

            /** A note's offsets, one for each of the grid's positions, separated by single spaces. */
            bool readOffsets (const juce::String& text, GrooveSettings& settings, int note)
            {
                // The view below points into this string, which therefore has to stay alive for
                // the whole loop.
                const auto spelt = text.toStdString();
                std::string_view rest (spelt);
                int position = 0;

                // With four positions, "0 -4 2 -6" takes four rounds: the first three cut off "0",
                // "-4" and "2" with the space after each, and the fourth finds no space and takes
                // the rest.
                for (;;)
                {
                    const auto space = rest.find (' ');
                    const auto value = wholeNumber (rest.substr (0, space));

                    // The position is tested before anything is stored, so an offset too many
                    // refuses the note instead of being written past the grid's positions. Offsets
                    // stored before a refusal stay in the settings, which read() then drops.
                    if (! value.has_value() || position >= settings.positions()
                        || std::abs (*value) > GrooveSettings::largestOffsetMs)
                        return false;

                    settings.offsets[(size_t) note][(size_t) position++] = (int8_t) *value;

                    if (space == std::string_view::npos)
                        break;

                    rest.remove_prefix (space + 1);
                }

                // Too few offsets are refused here; too many have already been refused in the
                // loop.
                return position == settings.positions();
            }

            bool readNote (const juce::XmlElement& element, GrooveSettings& settings, std::vector<bool>& named)
            {
                if (! element.hasTagName (noteName))
                    return false;

                const auto note = numberInRange (element.getStringAttribute ("n"), 0, numNotes - 1);

                // The note number must be known to be in range before it is used as an index. A
                // second element for the same note is refused even if it repeats the same offsets.
                if (! note.has_value() || named[(size_t) *note] || ! element.hasAttribute ("ms"))
                    return false;

                named[(size_t) *note] = true;
                return readOffsets (element.getStringAttribute ("ms"), settings, *note);
            }

            std::optional<GrooveSettings> read (const juce::XmlElement& element)
            {
                GrooveSettings settings;
                const auto on = element.getStringAttribute ("on");
                const auto grid = grooveGridNamed (element.getStringAttribute ("grid").toStdString());
                const auto amount = numberInRange (element.getStringAttribute ("amount"), 0,
                                                   GrooveSettings::largestAmountPercent);

                // An attribute that is not there reads as an empty string, so an element without
                // "on" is refused along with values such as "true".
                if ((on != "0" && on != "1") || ! grid.has_value() || ! amount.has_value())
                    return {};

                settings.on = on == "1";
                // The grid has to be set before the children are read, because readOffsets()
                // counts their offsets against settings.positions().
                settings.grid = *grid;
                settings.amountPercent = *amount;
                std::vector<bool> named ((size_t) numNotes, false);

                // Text between the elements, such as line breaks, is skipped. Any other child must
                // be a good note, or the whole element is refused and nothing read so far is
                // returned.
                for (const auto* child : element.getChildIterator())
                    if (! child->isTextElement() && ! readNote (*child, settings, named))
                        return {};

                return settings;
            }
        }

        std::string offsetsText (const GrooveSettings& settings, int note)
        {
            std::string text;

            // Stops at the current grid's positions, so what the array may hold beyond them is not
            // written.
            for (int position = 0; position < settings.positions(); ++position)
                text += (position == 0 ? "" : " ")
                    + std::to_string (settings.offsets[(size_t) note][(size_t) position]);

            return text;
        }

        std::string text (const GrooveSettings& settings)
        {
            if (settings.isDefault())
                return {};

            // The order of the attributes and the double quotes matter: parse() compares its input
            // with exactly this spelling.
            auto text = std::string ("<") + name + " on=\"" + (settings.on ? "1" : "0") + "\" grid=\""
                + infoOf (settings.grid).text + "\" amount=\"" + std::to_string (settings.amountPercent) + "\"";
            // The notes are collected first because the end of the start tag depends on them: "/>"
            // when there are none, ">" and a closing tag otherwise.
            std::string notes;

            for (int note = 0; note < numNotes; ++note)
                if (settings.hasOffsets (note))
                    notes += std::string ("<") + noteName + " n=\"" + std::to_string (note) + "\" ms=\""
                        + offsetsText (settings, note) + "\"/>";

            return text + (notes.empty() ? "/>" : ">" + notes + "</" + name + ">");
        }

        juce::ValueTree valueTree (const GrooveSettings& settings)
        {
            if (settings.isDefault())
                return {};

            juce::ValueTree element (name);
            element.setProperty ("on", settings.on ? 1 : 0, nullptr);
            element.setProperty ("grid", infoOf (settings.grid).text, nullptr);
            element.setProperty ("amount", settings.amountPercent, nullptr);

            for (int note = 0; note < numNotes; ++note)
            {
                // A note without offsets gets no element; reading the state back leaves it as a
                // new GrooveSettings has it.
                if (! settings.hasOffsets (note))
                    continue;

                juce::ValueTree noteElement (noteName);
                noteElement.setProperty ("n", note, nullptr);
                noteElement.setProperty ("ms", juce::String (offsetsText (settings, note)), nullptr);
                element.appendChild (noteElement, nullptr);
            }

            return element;
        }

        std::optional<std::pair<GrooveSettings, size_t>> parse (std::string_view text)
        {
            // Only the spelling text() writes, which holds no character the XML parser could
            // stumble on: every other one is read through the state's XML.
            const auto start = std::string ("<") + name + " ";

            // The space at the end of the start keeps out longer names that merely begin with the
            // same letters.
            if (text.substr (0, start.size()) != start)
                return {};

            const auto startTagEnd = text.find ('>');

            if (startTagEnd == std::string_view::npos)
                return {};

            // A self-closed element ends just past its ">". Otherwise this is where the closing
            // tag begins, not where it ends. Looking one character back is within the text, since
            // the start matched above holds no ">".
            const auto end = text[startTagEnd - 1] == '/' ? startTagEnd + 1
                                                          : text.find (std::string ("</") + name + ">", startTagEnd);

            if (end == std::string_view::npos)
                return {};

            // The closing tag still has to be added: "</", the name and ">" make 6 + 3 = 9
            // characters for "GROOVE".
            const auto length = text[startTagEnd - 1] == '/' ? end : end + std::char_traits<char>::length (name) + 3;
            const auto element = text.substr (0, length);

            // Entities, processing instructions, comments and document types need one of these
            // characters, so they are turned away before the parser sees them.
            if (element.find_first_of ("&?!") != std::string_view::npos)
                return {};

            const auto xml = juce::parseXML (juce::String (element.data(), element.size()));

            if (xml == nullptr)
                return {};

            const auto settings = read (*xml);

            // Writing the settings out again catches what read() tolerates: an offset of "-0"
            // reads as 0 but would be written "0", so the text differs and is not taken here.
            if (! settings.has_value() || grooveElement::text (*settings) != element)
                return {};

            return std::pair { *settings, length };
        }

        std::optional<GrooveSettings> takeFrom (juce::XmlElement& root)
        {
            // An element that is there but malformed gives an empty result, which is different
            // from the defaults returned below when there is none.
            if (const auto element = stateBlob::takeChildrenNamed (root, name))
                return read (*element);

            return GrooveSettings {};
        }
    }
}
