// setStateInformation on arbitrary bytes and on mutations of real state blobs.

#include "ProcessorProbe.h"
#include "plugin/PluginProcessor.h"

#include <cstddef>
#include <cstdint>

using halvestra::test::ProcessorProbe;

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // Kept for the whole run and never torn down: libFuzzer ends the process with
    // exit(), which would run JUCE's shutdown after its own static objects are gone.
    static auto* juceInitialiser = new juce::ScopedJuceInitialiser_GUI();
    static auto& processor = *new HalvestraAudioProcessor();
    juce::ignoreUnused (juceInitialiser);

    processor.setStateInformation (data, (int) size);

    // Whatever was loaded must save again and keep every setting in range.
    juce::MemoryBlock saved;
    processor.getStateInformation (saved);

    for (const auto& params : ProcessorProbe::makeGuiParamsByNote (processor))
        for (int field = 0; field < halvestra::numParamsPerNote; ++field)
            if (! halvestra::isInRange (field, halvestra::fieldOf (params, field)))
                __builtin_trap();

    return 0;
}
