// setStateInformation on arbitrary bytes and on mutations of real state blobs, each input loaded
// over the defaults.

#include "ProcessorProbe.h"
#include "plugin/PluginProcessor.h"

#include <cstddef>
#include <cstdint>

using halvestra::test::ProcessorProbe;

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

namespace
{
    /** One processor for the run, holding the defaults' state before each input. */
    struct StateUnderTest
    {
        HalvestraAudioProcessor processor;
        juce::MemoryBlock defaults, saved;
        bool atDefaults = true;

        StateUnderTest() { processor.getStateInformation (defaults); }

        void load (const uint8_t* data, size_t size)
        {
            // The values and modes a load leaves depend only on those before it: a processor that
            // saved the defaults' bytes after the last input need not load them again.
            if (! atDefaults)
                processor.setStateInformation (defaults.getData(), (int) defaults.getSize());

            processor.setStateInformation (data, (int) size);
        }

        void save()
        {
            processor.getStateInformation (saved);
            atDefaults = saved == defaults;
        }
    };
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // Kept for the whole run and never torn down: libFuzzer ends the process with
    // exit(), which would run JUCE's shutdown after its own static objects are gone.
    static auto* juceInitialiser = new juce::ScopedJuceInitialiser_GUI();
    static auto& state = *new StateUnderTest();
    juce::ignoreUnused (juceInitialiser);

    state.load (data, size);

    // Whatever was loaded must save again and keep every setting in range.
    state.save();

    for (const auto& params : ProcessorProbe::makeGuiParamsByNote (state.processor))
        for (int field = 0; field < halvestra::numParamsPerNote; ++field)
            if (! halvestra::isInRange (field, halvestra::fieldOf (params, field)))
                __builtin_trap();

    return 0;
}
