#pragma once

#include "EditorSnapshot.h"
#include "Render.h"
#include "learn/LearnSummary.h"
#include "plugin/MidiTakeFile.h"

#include <optional>
#include <set>
#include <utility>
#include <vector>

// The commands of halvestra-host. Each prints its result (or what went wrong, to the error
// stream) and returns the process's exit code.
namespace halvestra::host
{
    /** Prints "halvestra-host: message" to the error stream; returns the failing exit code. */
    int fail (const juce::String& message);

    /** What a host sees of the module, with a preset's modes when one is given (none: the
        module's defaults); or, with `everyParameter`, every parameter's ID and name. */
    int runInfo (const juce::File& bundle, bool everyParameter = false, const juce::File& preset = {});
    int runValidate (const juce::File& bundle);

    struct RenderJob
    {
        juce::File bundle, input, output, preset;
        juce::StringArray settings;                              // "ID=VALUE", made before playing
        std::vector<std::pair<double, juce::String>> automation; // seconds and "ID=VALUE", made while playing
        std::optional<uint64_t> seed;                            // the plug-in's draws from this seed
        std::optional<int> syncHeadroomMs;                       // sync on with this headroom
        std::optional<uint32_t> repeatSeed;                      // repeat on with this seed
        RenderOptions options;
        bool quiet = false; // no progress and no report
    };

    int runRender (const RenderJob& job);

    struct SnapshotJob
    {
        juce::File output;
        juce::File preset; // none: the defaults
        SnapshotView view;
    };

    int runSnapshot (const SnapshotJob& job);

    struct LearnJob
    {
        TakeFiles measure; // the takes, and what their hits are measured against
        juce::File output;
        juce::File merge; // a preset whose notes the learned ones replace; none: the defaults
        int minimumHits = learn::defaultMinimumHits;
        juce::File plot;
        juce::File hits;    // every hit found, as a table; none: not written
        bool quiet = false; // no progress and no report
    };

    int runLearn (const LearnJob& job);

    struct MeasureJob
    {
        juce::File bundle;
        juce::Array<juce::File> takes; // MIDI files, and folders searched for them
        juce::File csv;                // every take's and drum's errors, as a table; none: not written
        juce::String grid;             // what learning measures against; empty: the grid each half is played on
    };

    /** A held-out check of learning on played takes (see checkTake): a line per take as it is
        checked, then what they add up to. */
    int runMeasure (const MeasureJob& job);
}
