#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace halvestra::host
{
    /** An output written beside its target first and moved over it only once it is complete (and,
        for a command with several outputs, once all of them are), so that a failure leaves
        nothing half written and no target changed. */
    class StagedFile
    {
    public:
        explicit StagedFile (const juce::File& target);

        /** Writes the staged file through `writer`; false if it could not be written whole. */
        bool write (const std::function<bool (juce::OutputStream&)>& writer);

        /** Replaces the target with what was written. */
        bool moveIntoPlace();

        const juce::File& getTarget() const noexcept { return target; }

    private:
        juce::File target;
        juce::TemporaryFile temporary;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StagedFile)
    };
}
