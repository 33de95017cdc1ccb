/*
 * Stores the plug-in's state blob in files and decides whether a file read back is such a blob.
 * Writing goes through a temporary file; reading loads the bytes, parses them as XML and checks
 * the root and the parameter ids. The caller's block may hold bytes even when the check fails, so
 * only ReadResult::preset says that they form a preset.
 */
#include "PresetFiles.h"
#include "plugin/ParameterLayout.h"
#include "plugin/StateBlob.h"

#include <algorithm>
#include <limits>
#include <unordered_set>

namespace halvestra::presets
{
    namespace
    {
        /** Whether XML holds a state as the plug-in writes one: its root, and an element for each of
            its parameters (the modes' elements are optional, as in a state from before them). */
        bool isPluginState (const juce::XmlElement& xml)
        {
            if (! xml.hasTagName (stateBlob::rootName))
                return false;

            // Gathering the ids first makes order, duplicates and extra elements irrelevant, while
            // one missing parameter refuses the file.
            std::unordered_set<std::string> named;

            for (const auto* element : xml.getChildIterator())
                named.insert (element->getStringAttribute ("id").toStdString());

            const auto ids = makeParameterIds();
            return std::all_of (ids.begin(), ids.end(),
                                [&named] (const juce::String& id) { return named.count (id.toStdString()) > 0; });
        }
    }

    juce::File getPresetFolder()
    {
        return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
            .getChildFile ("Halvestra/Presets");
    }

    bool writePreset (const juce::File& file, const juce::MemoryBlock& state)
    {
        juce::TemporaryFile temporary (file);
        // A failed write stops at the && and leaves the target untouched.
        return temporary.getFile().replaceWithData (state.getData(), state.getSize())
            && temporary.overwriteTargetFileWithTemporary();
    }

    ReadResult readPreset (const juce::File& file, juce::MemoryBlock& state)
    {
        state.reset();

        if (! file.loadFileAsData (state))
            return ReadResult::unreadable;

        // The size is passed on as an int, so a larger block is refused before the cast.
        if (state.getSize() > (size_t) std::numeric_limits<int>::max())
            return ReadResult::notAPreset;

        const auto xml = stateBlob::readXml (state.getData(), (int) state.getSize());
        return xml != nullptr && isPluginState (*xml) ? ReadResult::preset : ReadResult::notAPreset;
    }
}
