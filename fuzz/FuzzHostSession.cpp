// A whole host session driven by the input (see HostSession), on one processor for the whole run
// that is put back into a fresh one's state before each input.

#include "HostSession.h"
#include "ReusableProcessor.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // Kept for the whole run and never torn down: libFuzzer ends the process with
    // exit(), which would run JUCE's shutdown after its own static objects are gone.
    static auto* juceInitialiser = new juce::ScopedJuceInitialiser_GUI();
    static auto& reusable = *new halvestra::fuzz::ReusableProcessor();
    juce::ignoreUnused (juceInitialiser);

    FuzzedDataProvider input (data, size);

    halvestra::fuzz::HostSession session (input, reusable.clean());

    if (! session.run())
    {
        std::fprintf (stderr, "Broken promise: %s\n", session.getBrokenPromise());
        __builtin_trap();
    }

    return 0;
}
