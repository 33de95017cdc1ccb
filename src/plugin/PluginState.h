#pragma once

#include "ElementUpdates.h"
#include "KeptState.h"
#include "ModeElements.h"
#include "StateParameters.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <mutex>
#include <optional>
#include <vector>

namespace halvestra
{
    /** The plug-in's state blob: the parameter tree as single-line XML in the framework's binary
        XML wrapper, written and read as the parameter tree state of JUCE's
        AudioProcessorValueTreeState does.

        A state in canonical form is written straight from the parameters and read straight into
        them (see canonicalState); anything else is kept as it came and written out again exactly
        as the framework's tree would write it (see KeptState). Both ways give the same parameter
        values and the same bytes. Hosts save and load from threads of their choice, so one of
        either runs at a time. */
    class PluginState final : private juce::AudioProcessorParameter::Listener
    {
    public:
        explicit PluginState (juce::AudioProcessor& processor);
        ~PluginState() override;

        /** Writes the parameters and the modes into a blob. */
        void save (juce::MemoryBlock& destination, const ModeSettings& modes);

        /** Applies a state blob's parameters and returns its modes (each at its defaults when it
            holds none); nothing, having changed nothing, when the blob fails a check, its root is
            not the plug-in's or one of its modes' elements is malformed. A blob that holds XML but no usable tree changes no parameter. */
        std::optional<ModeSettings> load (const void* data, int sizeInBytes);

    private:
        void keepOrMakeCanonical (std::unique_ptr<KeptState> state);

        void parameterValueChanged (int index, float) override;
        void parameterGestureChanged (int, bool) override {}

        StateParameters parameters;
        ElementUpdates updates { parameters };

        // The state outside the canonical form, while there is one; otherwise the parameters in
        // the order their elements stand.
        std::unique_ptr<KeptState> kept;
        std::vector<int> elementOrder;

        std::mutex stateLock;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginState)
    };
}
