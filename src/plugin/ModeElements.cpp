/*
 * Carries the mode settings to and from the plug-in's state by handing each mode to its own
 * element's functions. Writing goes out as text or as value trees, reading comes back from text or
 * from XML. The text has no index of its parts, so writer and parser must keep the same order:
 * sync, repeat, groove.
 */
#include "ModeElements.h"

namespace halvestra
{
    namespace modeElements
    {
        std::string text (const ModeSettings& modes)
        {
            return syncElement::text (modes.sync) + repeatElement::text (modes.repeat)
                + grooveElement::text (modes.groove);
        }

        std::vector<juce::ValueTree> valueTrees (const ModeSettings& modes)
        {
            std::vector<juce::ValueTree> elements;

            for (auto element : { syncElement::valueTree (modes.sync), repeatElement::valueTree (modes.repeat),
                                  grooveElement::valueTree (modes.groove) })
                if (element.isValid())
                    elements.push_back (element);

            return elements;
        }

        std::optional<std::pair<ModeSettings, size_t>> parse (std::string_view text)
        {
            ModeSettings modes;
            size_t taken = 0;

            if (const auto sync = syncElement::parse (text))
            {
                modes.sync = sync->first;
                taken = sync->second;
            }

            // Each parser starts where the last one stopped. Without a sync element `taken` is
            // still 0, so repeat is tried at the very start and sync keeps its defaults.
            if (const auto repeat = repeatElement::parse (text.substr (taken)))
            {
                modes.repeat = repeat->first;
                taken += repeat->second;
            }

            if (const auto groove = grooveElement::parse (text.substr (taken)))
            {
                modes.groove = groove->first;
                taken += groove->second;
            }

            if (taken == 0)
                return {};

            return std::pair { modes, taken };
        }

        std::optional<ModeSettings> takeFrom (juce::XmlElement& root)
        {
            ModeSettings modes;
            modes.sync = syncElement::takeFrom (root);
            modes.repeat = repeatElement::takeFrom (root);

            // Only groove can refuse the state; by then the sync and repeat calls have already run
            // on `root`.
            if (const auto groove = grooveElement::takeFrom (root))
                modes.groove = *groove;
            else
                return {};

            return modes;
        }
    }
}
