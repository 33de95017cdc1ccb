#pragma once

#include "Hit.h"
#include "MidiTake.h"
#include "TakeChannels.h"

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace halvestra::learn
{
    /** What to measure: one or more takes, against a grid or (one take) an on-grid reference. */
    struct MeasurementRequest
    {
        std::vector<MidiTake> takes;
        std::optional<MidiTake> reference; // none: against the grid
        std::string grid;                  // empty: the grid each take is played on (see findGrid)
        std::set<int> notes;               // empty: every note
        std::set<int> channels;            // empty: channel 10 where a take has notes there, else every channel
    };

    /** What one take was measured against, and how long it is. */
    struct MeasuredTake
    {
        std::string name;
        std::string grid;       // empty: against the reference
        bool gridFound = false; // found in the take rather than given
        int bars = 0;           // from the bar of its first hit to that of its last
    };

    struct MeasuredTakes
    {
        std::vector<MeasuredTake> takes;   // in the request's order
        std::vector<Hit> hits;             // every take's, each on its own tempo map, with bars of their own
        std::map<int, int> unpairedByNote; // take notes the reference never plays
        std::set<int> notesNeverPlayed;    // asked for, absent from every take
        std::vector<std::string> notices;  // what the user should know: an assumed tempo
        ChannelChoice channels;            // of the takes
    };

    /** Why a request cannot be measured whatever its files hold (a grid not known, a reference
        for several takes), or an empty string. */
    std::string whyTheRequestCannotBeMeasured (const std::string& grid, size_t numTakes, bool hasReference);

    /** Measures every hit of the takes' channels (see onChannels) against where it belonged, or
        nothing with `error` saying why: the request cannot be measured, a take without notes, a
        grid that does not fit a take (with the grid that does, if any), a take whose grid cannot be
        found (none of gridsToFind fits it), or a reference that does
        not belong to the take (another tempo map, shifted, or leaving most hits without a
        counterpart, too far to pair or far beyond what the settings can express). */
    std::optional<MeasuredTakes> measureTakes (const MeasurementRequest& request, std::string& error);
}
