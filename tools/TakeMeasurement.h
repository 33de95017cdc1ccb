#pragma once

#include "TakeHits.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <set>

namespace halvestra::host
{
    /** What to measure: one or more takes, against a grid or (one take) an on-grid reference. */
    struct MeasurementRequest
    {
        juce::Array<juce::File> takes;
        juce::File reference; // none: against the grid
        juce::String grid = "1/16";
        std::set<int> notes; // empty: every note
    };

    struct MeasuredTakes
    {
        std::vector<Hit> hits;             // every take's, each on its own tempo map, with bars of their own
        std::map<int, int> unpairedByNote; // take notes the reference never plays
        std::set<int> notesNeverPlayed;    // asked for, absent from every take
        juce::StringArray notices;         // what the user should know: an assumed tempo, a grid that looks wrong
    };

    /** Reads the takes and measures every hit against where it belonged, or nothing with `error`
        saying why: a file that cannot be read, a take without notes, or a reference that does not
        belong to the take (another tempo map, shifted, or leaving most hits without a counterpart
        or far beyond what the settings can express). */
    std::optional<MeasuredTakes> measureTakes (const MeasurementRequest& request, juce::String& error);
}
