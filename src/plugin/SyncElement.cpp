/*
 * Writes and reads the sync settings as one small element, either as text or as a tree child, with
 * the defaults standing for no element at all. Reading has two routes: parse takes just the
 * spelling that text writes and gives nothing for others, while takeFrom reads an XML root and
 * accepts looser values.
 */
#include "SyncElement.h"
#include "StateBlob.h"

namespace halvestra
{
    namespace syncElement
    {
        std::string text (const SyncSettings& settings)
        {
            if (settings.isDefault())
                return {};

            return std::string ("<") + name + " on=\"" + (settings.on ? "1" : "0") + "\" headroomMs=\""
                + std::to_string (settings.headroomMs) + "\"/>";
        }

        juce::ValueTree valueTree (const SyncSettings& settings)
        {
            if (settings.isDefault())
                return {};

            juce::ValueTree element (name);
            // The order and the 1 or 0 match text(), so that both forms of the element carry the
            // same attributes.
            element.setProperty ("on", settings.on ? 1 : 0, nullptr);
            element.setProperty ("headroomMs", settings.headroomMs, nullptr);
            return element;
        }

        std::optional<std::pair<SyncSettings, size_t>> parse (std::string_view text)
        {
            // Only the spelling text() writes: every other one is read through the XML parser.
            for (const auto on : { false, true })
            {
                const auto prefix = std::string ("<") + name + " on=\"" + (on ? "1" : "0") + "\" headroomMs=\"";

                if (text.substr (0, prefix.size()) != prefix)
                    continue;

                // In <SYNC on="1" headroomMs="100"/> the prefix is 25 characters long, the closing
                // quote is at 28, and end + 3 gives 31, the whole element.
                const auto end = text.find ("\"/>", prefix.size());

                if (end == std::string_view::npos)
                    return {};

                const auto headroom = stateBlob::plainWholeNumber (text.substr (prefix.size(), end - prefix.size()), 3);

                if (! headroom.has_value())
                    return {};

                const SyncSettings settings { on, (int) *headroom };

                // text() writes nothing for the defaults, so an element that spells them out is
                // not its own spelling. A headroom above the limit is refused here, whereas
                // takeFrom passes it through limitedHeadroom.
                if (settings.headroomMs > SyncSettings::largestHeadroomMs || settings.isDefault())
                    return {};

                return std::pair { settings, end + 3 };
            }

            return {};
        }

        SyncSettings takeFrom (juce::XmlElement& root)
        {
            SyncSettings settings;

            if (const auto element = stateBlob::takeChildrenNamed (root, name))
            {
                // A missing "on" reads as 0 and so as off, and a nonzero number counts as on.
                settings.on = element->getIntAttribute ("on") != 0;
                settings.headroomMs = SyncSettings::limitedHeadroom (
                    element->getIntAttribute ("headroomMs", SyncSettings::defaultHeadroomMs));
            }

            return settings;
        }
    }
}
