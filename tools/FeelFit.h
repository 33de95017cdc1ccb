#pragma once

#include "TakeHits.h"
#include "model/GuiParams.h"

#include <map>
#include <set>
#include <vector>

namespace halvestra::host
{
    /** One note's settings, fitted to how a drummer played it. */
    struct NoteFeel
    {
        int note = 0;
        int hits = 0;
        int softestVelocity = 0, hardestVelocity = 0;
        GuiParams settings;
        double rmsBeforeMs = 0.0; // the offsets themselves
        double rmsAfterMs = 0.0;  // what the breakpoint curve leaves unexplained
    };

    /** Fits the model the plug-in evaluates to one note's hits (at least one): the three delays by
        least squares through the plug-in's own breakpoint rules, at the three breakpoint velocities
        where that fit is best (velocities the note was played at win a tie), and a random range,
        centred on zero, whose spread matches what the curve leaves unexplained beyond the file's
        own resolution. Gain stays 100; everything is clamped to the parameters' ranges. */
    NoteFeel fitNoteFeel (int note, const std::vector<Hit>& hits);

    /** What a take teaches: the notes with enough hits, fitted, and the others with their counts. */
    struct TakeFeel
    {
        std::vector<NoteFeel> learned; // by note number
        std::map<int, int> tooFewHits;
    };

    /** Fits every note of the take that has at least `minimumHits` hits; with `onlyNotes` not
        empty, only those notes. */
    TakeFeel fitTakeFeel (const std::vector<Hit>& hits, int minimumHits, const std::set<int>& onlyNotes);
}
