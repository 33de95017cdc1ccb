#include "PresetFiles.h"
#include "plugin/StateBlob.h"

#include <limits>

namespace halvestra::presets
{
    juce::File getPresetFolder()
    {
        return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
            .getChildFile ("Halvestra/Presets");
    }

    bool writePreset (const juce::File& file, const juce::MemoryBlock& state)
    {
        juce::TemporaryFile temporary (file);
        return temporary.getFile().replaceWithData (state.getData(), state.getSize())
            && temporary.overwriteTargetFileWithTemporary();
    }

    ReadResult readPreset (const juce::File& file, juce::MemoryBlock& state)
    {
        state.reset();

        if (! file.loadFileAsData (state))
            return ReadResult::unreadable;

        const auto isBlob = state.getSize() <= (size_t) std::numeric_limits<int>::max()
            && halvestra::stateBlob::readXml (state.getData(), (int) state.getSize()) != nullptr;

        return isBlob ? ReadResult::preset : ReadResult::notAPreset;
    }
}
