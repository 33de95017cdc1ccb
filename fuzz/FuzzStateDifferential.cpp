// The state read straight from its text (the canonical form's own parser) against the
// framework's value tree: the same input must give the same parameter values and the same saved
// bytes either way. An input whose first byte is even is state text, wrapped here in a valid
// blob header, so that mutations stay near the canonical form; any other input is a whole blob.

#include "StateTwoWays.h"
#include "plugin/StateBlob.h"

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
        juce::MemoryBlock blob;
        halvestra::stateBlob::wrap (std::string (reinterpret_cast<const char*> (text), size), blob);
        return blob;
    }

    /** The two ways of the state; both start every input from the same saved state. */
    struct TwoWays : halvestra::test::StateTwoWays
    {
        juce::MemoryBlock baseline;
        bool atBaseline = true;

        TwoWays() { fast.getStateInformation (baseline); }

        void startFromBaseline()
        {
            // What a load leaves depends on the values and modes before it (and on which parameters
            // have told their listeners of a value, alike in both ways), so two ways that agreed on
            // saving the baseline's bytes need not load it again (through the framework's value
            // tree, the slow part of an input).
            if (! atBaseline)
                load (baseline);
        }

        void loadAndCheck (const juce::MemoryBlock& blob)
        {
            startFromBaseline();

            // A reference that found no XML kept the baseline, and saves its bytes: only the fast
            // way need be saved (the framework's writer is most of an input's time).
            if (! load (blob))
            {
                juce::MemoryBlock saved;
                fast.getStateInformation (saved);
                check (saved, baseline);
                return;
            }

            const auto [saved, expected] = save();
            check (saved, expected);
        }

        void check (const juce::MemoryBlock& saved, const juce::MemoryBlock& expected)
        {
            if (differingParameter().has_value() || modesDiffer()
                || (saved != expected && frameworkWritesEveryNameWhole()))
                finding();

            atBaseline = saved == baseline;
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

    const auto isText = data[0] % 2 == 0;
    twoWays.loadAndCheck (isText ? wrapAsBlob (data + 1, size - 1) : juce::MemoryBlock (data + 1, size - 1));
    return 0;
}
