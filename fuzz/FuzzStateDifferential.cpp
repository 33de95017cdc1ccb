// The state read straight from its text (the canonical form's own parser) against the
// framework's value tree: the same input must give the same parameter values and the same saved
// bytes either way. An input whose first byte is even is state text, wrapped here in a valid
// blob header, so that mutations stay near the canonical form; any other input is a whole blob.

#include "plugin/PluginProcessor.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

namespace
{
    [[noreturn]] void finding()
    {
        __builtin_trap();
    }

    juce::MemoryBlock wrapAsBlob (const uint8_t* text, size_t size)
    {
        juce::MemoryOutputStream blob;
        blob.writeInt (0x21324356);
        blob.writeInt ((int) size);
        blob.write (text, size);
        blob.writeByte (0);
        return blob.getMemoryBlock();
    }

    /** One processor that reads and writes its state its own way, beside one whose state always
        goes through the value tree. Both start every input from the same saved state. */
    struct TwoWays
    {
        HalvestraAudioProcessor fast, reference;
        halvestra::PluginState referenceState { reference.getParameterTree() };
        juce::MemoryBlock baseline;

        TwoWays()
        {
            referenceState.setValueTreeOnly (true);
            fast.getStateInformation (baseline);
        }

        void load (const juce::MemoryBlock& blob)
        {
            fast.setStateInformation (blob.getData(), (int) blob.getSize());
            referenceState.load (blob.getData(), (int) blob.getSize());
        }

        void checkTheyAgree()
        {
            const auto& a = fast.getParameters();
            const auto& b = reference.getParameters();

            for (int i = 0; i < a.size(); ++i)
                if (a[i]->getValue() != b[i]->getValue())
                    finding();

            juce::MemoryBlock saved, expected;
            fast.getStateInformation (saved);
            referenceState.save (expected);

            if (saved != expected)
                finding();
        }
    };
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // Kept for the whole run and never torn down: libFuzzer ends the process with
    // exit(), which would run JUCE's shutdown after its own static objects are gone.
    static auto* juceInitialiser = new juce::ScopedJuceInitialiser_GUI();
    static auto& twoWays = *new TwoWays();
    juce::ignoreUnused (juceInitialiser);

    if (size == 0)
        return 0;

    twoWays.load (twoWays.baseline);

    const auto isText = data[0] % 2 == 0;
    twoWays.load (isText ? wrapAsBlob (data + 1, size - 1) : juce::MemoryBlock (data + 1, size - 1));
    twoWays.checkTheyAgree();
    return 0;
}
