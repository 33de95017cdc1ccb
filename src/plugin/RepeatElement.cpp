/*
 * Turns the repeat settings into their state element and back, as text and as a tree. Both writers
 * return nothing for default settings. parse() accepts one exact spelling and reports where it
 * ended, so that its caller can read on from there; takeFrom() reads the attributes more loosely.
 */
#include "RepeatElement.h"
#include "StateBlob.h"

#include <limits>

namespace halvestra
{
    namespace repeatElement
    {
        namespace
        {
            constexpr char prefix[] = "<REPEAT on=\"1\" seed=\"";
        }

        std::string text (const RepeatSettings& settings)
        {
            if (settings.isDefault())
                return {};

            return prefix + std::to_string (settings.seed) + "\"/>";
        }

        juce::ValueTree valueTree (const RepeatSettings& settings)
        {
            if (settings.isDefault())
                return {};

            juce::ValueTree element (name);
            element.setProperty ("on", 1, nullptr);
            // A seed above 2147483647 does not fit a signed 32-bit int; as a string it keeps its
            // digits.
            element.setProperty ("seed", juce::String (settings.seed), nullptr);
            return element;
        }

        std::optional<std::pair<RepeatSettings, size_t>> parse (std::string_view text)
        {
            // Only the spelling text() writes: every other one is read through the XML parser.
            const std::string_view start (prefix);

            if (text.substr (0, start.size()) != start)
                return {};

            const auto end = text.find ("\"/>", start.size());

            if (end == std::string_view::npos)
                return {};

            // Ten digits are enough for the largest seed, 4294967295, but also allow 4294967296,
            // hence the range check before the cast.
            const auto seed = stateBlob::plainWholeNumber (text.substr (start.size(), end - start.size()), 10);

            if (! seed.has_value() || *seed > std::numeric_limits<uint32_t>::max())
                return {};

            // The prefix has 21 characters, so with seed 7 the closing quote is at 22 and 25 are
            // taken.
            return std::pair { RepeatSettings { true, (uint32_t) *seed }, end + 3 };
        }

        RepeatSettings takeFrom (juce::XmlElement& root)
        {
            RepeatSettings settings;

            if (const auto element = stateBlob::takeChildrenNamed (root, name))
            {
                settings.on = element->getIntAttribute ("on") != 0;
                settings.seed = (uint32_t) element->getStringAttribute ("seed").getLargeIntValue();
            }

            return settings;
        }
    }
}
