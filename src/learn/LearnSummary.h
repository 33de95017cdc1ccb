#pragma once

#include "FeelFit.h"

#include <map>
#include <set>
#include <string>

namespace halvestra::learn
{
    /** What learning found, for its reader: the fitted notes and those left out, and why. */
    struct LearnSummary
    {
        TakeFeel feel;
        std::map<int, int> unpairedByNote; // take notes the reference never plays
        std::set<int> notesNeverPlayed;    // asked for, absent from the take

        /** What the notes not learned keep. */
        enum class OtherNotes
        {
            defaults,     // a preset of the learned notes alone
            mergedPreset, // merged into a preset: its settings
            current       // applied to the plug-in: what it has
        };

        OtherNotes otherNotes = OtherNotes::defaults;
    };

    /** The hits a note needs, not left out, to be learned, unless asked otherwise. */
    constexpr int defaultMinimumHits = 8;

    /** Why nothing was learned when no note has enough hits: "no note has 8 hits or more to learn from". */
    inline std::string nothingToLearnFrom (int minimumHits)
    {
        return "no note has " + std::to_string (minimumHits) + " hits or more to learn from";
    }
}
