#include "PluginState.h"

#include <cstring>

namespace halvestra
{
    namespace
    {
        constexpr auto blobMagic = StateTextWriter::blobMagic;
        constexpr auto& declaration = StateTextWriter::declaration;

        /** The names the framework's value tree gives a state's elements and attributes. */
        struct StateNames
        {
            const juce::Identifier params { "params" }, param { "PARAM" }, id { "id" }, value { "value" };
        };

        /** Made once: making an identifier from text looks it up in the framework's string pool. */
        const StateNames& names()
        {
            static const StateNames stateNames;
            return stateNames;
        }

        /** The text of a blob as getXmlFromBinary takes it: the first L bytes after the header (or
            all that follow, if fewer), up to a terminating zero. Empty when a check fails. */
        std::string_view blobText (const void* data, int sizeInBytes)
        {
            if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != blobMagic)
                return {};

            const auto length = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));

            if (length <= 0)
                return {};

            const auto* text = static_cast<const char*> (data) + 8;
            const auto available = (size_t) std::min (sizeInBytes - 8, length);
            const auto* end = static_cast<const char*> (std::memchr (text, 0, available));
            return { text, end != nullptr ? (size_t) (end - text) : available };
        }

        /** JUCE's XML parser never returns from an element whose text is followed by a processing
            instruction and more text (it steps back over the instruction again and again). The
            framework writes none after the declaration, so a state that holds one is refused. */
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

        /** Reads the canonical form exactly: any other spelling is left to the framework's parser. */
        class Scanner
        {
        public:
            explicit Scanner (std::string_view textToScan)
                : text (textToScan)
            {
            }

            bool take (std::string_view expected)
            {
                if (text.substr (position, expected.size()) != expected)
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

        private:
            std::string_view text;
            size_t position = 0;
        };

        /** ASCII without character references: what the canonical form is written in. */
        bool isPlainAscii (std::string_view text)
        {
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

            if (digits.empty() || digits.size() > 6)
                return {};

            int value = 0;

            for (auto c : digits)
            {
                if (c < '0' || c > '9')
                    return {};

                value = value * 10 + (c - '0');
            }

            return negative ? -value : value;
        }
    }

    std::unique_ptr<juce::XmlElement> readStateXml (const void* data, int sizeInBytes)
    {
        const auto text = blobText (data, sizeInBytes);

        if (text.empty() || ! juce::CharPointer_UTF8::isValidString (text.data(), (int) text.size())
            || hasProcessingInstructionAfterDeclaration (text))
            return nullptr;

        return juce::parseXML (juce::String::fromUTF8 (text.data(), (int) text.size()));
    }

    //==============================================================================
    PluginState::PluginState (juce::AudioProcessorValueTreeState& parameterTree)
        : tree (parameterTree)
    {
        auto lowestValue = 0, highestValue = 0;

        for (auto* parameter : tree.processor.getParameters())
        {
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            {
                parameterById[ranged->paramID.toStdString()] = (int) ownParameters.size();
                ids.push_back (ranged->paramID.toStdString());
                ownParameters.push_back (ranged);
                ranged->addListener (this);

                const auto& range = ranged->getNormalisableRange();
                lowestValue = std::min (lowestValue, (int) range.start);
                highestValue = std::max (highestValue, (int) range.end);
            }
        }

        writer = std::make_unique<StateTextWriter> (lowestValue, highestValue);
        takeLayoutFromValueTree();
    }

    PluginState::~PluginState()
    {
        for (auto* parameter : ownParameters)
            parameter->removeListener (this);
    }

    void PluginState::parameterValueChanged (int, float)
    {
        changedSinceTreeUpdate.store (true, std::memory_order_relaxed);
    }

    int PluginState::currentValue (int parameter) const noexcept
    {
        const auto* ranged = ownParameters[(size_t) parameter];
        return juce::roundToInt (ranged->convertFrom0to1 (ranged->getValue()));
    }

    //==============================================================================
    void PluginState::save (juce::MemoryBlock& destination)
    {
        const std::lock_guard<std::mutex> lock (stateLock);

        if (isCanonical && ! valueTreeOnly)
            writeCanonical (destination);
        else
            saveThroughValueTree (destination);
    }

    bool PluginState::load (const void* data, int sizeInBytes)
    {
        const auto text = blobText (data, sizeInBytes);

        if (text.empty())
            return false;

        const std::lock_guard<std::mutex> lock (stateLock);
        std::vector<ParsedElement> parsed;

        if (! valueTreeOnly && parseCanonical (text.data(), text.size(), parsed))
        {
            applyCanonical (parsed);
            return true;
        }

        const auto xml = readStateXml (data, sizeInBytes);

        if (xml == nullptr)
            return false;

        loadThroughValueTree (*xml);
        return true;
    }

    //==============================================================================
    bool PluginState::parseCanonical (const char* textData, size_t length, std::vector<ParsedElement>& parsed) const
    {
        const std::string_view text (textData, length);

        if (! isPlainAscii (text))
            return false;

        Scanner scanner (text);
        scanner.take (declaration);
        scanner.skipWhitespace();

        if (! scanner.take ("<params>"))
            return false;

        std::vector<bool> named (ownParameters.size(), false);
        parsed.reserve (ownParameters.size());

        for (;;)
        {
            scanner.skipWhitespace();

            if (scanner.take ("</params>"))
                break;

            if (! scanner.take ("<PARAM id=\""))
                return false;

            const auto found = parameterById.find (std::string (scanner.takeUntilQuote()));

            if (found == parameterById.end() || named[(size_t) found->second] || ! scanner.take ("\" value=\""))
                return false;

            const auto parameter = found->second;
            const auto valueText = scanner.takeUntilQuote();
            const auto value = wholeNumber (valueText);

            if (! value.has_value() || ! scanner.take ("\"/>"))
                return false;

            // Only a value in range, spelt as the framework spells it, reads the same both ways.
            const auto& range = ownParameters[(size_t) parameter]->getNormalisableRange();
            const auto* spelling = writer->spellingOf (*value);

            if ((float) *value < range.start || (float) *value > range.end || spelling == nullptr
                || *spelling != valueText)
                return false;

            named[(size_t) parameter] = true;
            parsed.push_back ({ parameter, *value });
        }

        scanner.skipWhitespace();
        return scanner.atEnd();
    }

    void PluginState::applyCanonical (const std::vector<ParsedElement>& parsed)
    {
        std::vector<bool> named (ownParameters.size(), false);
        elementOrder.clear();

        // In the order of the elements, as the value tree sets them.
        for (const auto& element : parsed)
        {
            auto* parameter = ownParameters[(size_t) element.parameter];

            if (currentValue (element.parameter) != element.value)
                parameter->setValueNotifyingHost (parameter->convertTo0to1 ((float) element.value));

            named[(size_t) element.parameter] = true;
            elementOrder.push_back (element.parameter);
        }

        // A parameter the state does not name keeps its value and is written after the others.
        for (int parameter = 0; parameter < (int) ownParameters.size(); ++parameter)
            if (! named[(size_t) parameter])
                elementOrder.push_back (parameter);

        isCanonical = true;
    }

    void PluginState::writeCanonical (juce::MemoryBlock& destination) const
    {
        std::string text;
        text.reserve (1 << 16);
        text += declaration;
        text += " <params>";

        for (auto parameter : elementOrder)
        {
            text += "<PARAM id=\"";
            text += ids[(size_t) parameter];
            text += "\" value=\"";
            text += *writer->spellingOf (currentValue (parameter));
            text += "\"/>";
        }

        text += "</params>";
        StateTextWriter::wrapAsBlob (text, destination);
    }

    //==============================================================================
    void PluginState::loadThroughValueTree (const juce::XmlElement& xml)
    {
        auto newState = juce::ValueTree::fromXml (xml);

        if (newState.isValid())
        {
            // The value tree writes a parameter's value into its element only when the parameter
            // has changed since the tree was last brought up to date, which its timer does now
            // and then. Bringing it up to date first makes what a load keeps independent of when
            // that timer last ran.
            bringValueTreeUpToDate();

            // JUCE's replaceState would set every parameter the new tree does not name to its
            // default; a partial state leaves those parameters as they are.
            std::vector<bool> named (ownParameters.size(), false);

            for (const auto& child : newState)
                if (const auto found = parameterById.find (child.getProperty (names().id).toString().toStdString());
                    found != parameterById.end())
                    named[(size_t) found->second] = true;

            for (size_t i = 0; i < ownParameters.size(); ++i)
            {
                if (named[i])
                    continue;

                auto* parameter = ownParameters[i];
                juce::ValueTree child (names().param);
                child.setProperty (names().id, parameter->paramID, nullptr);
                child.setProperty (names().value, parameter->convertFrom0to1 (parameter->getValue()), nullptr);
                newState.appendChild (child, nullptr);
            }

            tree.replaceState (newState);
        }

        takeLayoutFromValueTree();
    }

    void PluginState::saveThroughValueTree (juce::MemoryBlock& destination)
    {
        if (valueTreeOnly)
        {
            if (const auto xml = tree.copyState().createXml())
                juce::AudioProcessor::copyXmlToBinary (*xml, destination);

            return;
        }

        changedSinceTreeUpdate.store (false);
        writer->writeBlob (tree.copyState(), destination);
    }

    void PluginState::bringValueTreeUpToDate()
    {
        // Only a parameter change leaves the tree behind; a change after this exchange marks it again.
        if (changedSinceTreeUpdate.exchange (false) || valueTreeOnly)
            tree.copyState();
    }

    void PluginState::takeLayoutFromValueTree()
    {
        // A copy taken under the parameter tree's lock: its timer writes into the live tree on the
        // message thread, and a host may load a state on any other.
        const auto state = tree.copyState();
        std::vector<bool> named (ownParameters.size(), false);
        elementOrder.clear();
        isCanonical = false;

        if (! state.hasType (names().params) || state.getNumProperties() != 0
            || state.getNumChildren() != (int) ownParameters.size())
            return;

        for (const auto& child : state)
        {
            if (! child.hasType (names().param) || child.getNumChildren() != 0 || child.getNumProperties() != 2
                || child.getPropertyName (0) != names().id || child.getPropertyName (1) != names().value)
                return;

            const auto found = parameterById.find (child.getProperty (names().id).toString().toStdString());

            if (found == parameterById.end() || named[(size_t) found->second])
                return;

            const auto* spelling = writer->spellingOf (currentValue (found->second));

            if (spelling == nullptr || child.getProperty (names().value).toString().toStdString() != *spelling)
                return;

            named[(size_t) found->second] = true;
            elementOrder.push_back (found->second);
        }

        isCanonical = true;
    }
}
