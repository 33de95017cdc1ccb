#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

namespace halvestra::host
{
    /** An output written beside its target first and moved over it only once it is complete (and,
        for a command with several outputs, once all of them are), so that a failure leaves
        nothing half written and no target changed. */
    class StagedFile
    {
    public:
        explicit StagedFile (const juce::File& target);

        /** Writes the staged file through `writer`, making the target's folders where they are
            missing; false if it could not be written whole. */
        bool write (const std::function<bool (juce::OutputStream&)>& writer);

        /** Replaces the target with what was written. */
        bool moveIntoPlace();

        const juce::File& getTarget() const noexcept { return target; }

        /** Why writing or moving failed: "cannot write TARGET: the system's reason". */
        juce::String getError() const { return error; }

    private:
        bool fail (const juce::String& reason);

        juce::File target;
        std::unique_ptr<juce::TemporaryFile> temporary;
        juce::String error;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StagedFile)
    };
}
