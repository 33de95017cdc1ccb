#pragma once

#include "FeelShape.h"
#include "Hit.h"
#include "model/GuiParams.h"

#include <atomic>
#include <map>
#include <set>
#include <vector>

namespace halvestra::learn
{
    /** One note's settings, fitted to how a drummer played it. */
    struct NoteFeel
    {
        int note = 0;
        int hits = 0;             // the hits learned from
        int doubled = 0, far = 0; // hits left out (see LeftOut)
        int softestVelocity = 0, hardestVelocity = 0;
        GuiParams settings;
        FeelShape shape = FeelShape::noShift;
        double rmsBeforeMs = 0.0; // the offsets themselves
        double rmsAfterMs = 0.0;  // what the chosen shape leaves unexplained

        // Each shape's error on hits it was not fitted to (cross-validated over the take's bars).
        double crossValidatedMs = 0.0;
        double crossValidatedNoShiftMs = 0.0;
        double crossValidatedConstantMs = 0.0;
    };

    /** Fits the model the plug-in evaluates to one note's hits (at least one, none left out).

        Every shape is fitted by least squares through the plug-in's own breakpoint rules and
        judged by its error on hits it was not fitted to, with the take's bars as folds (so that
        neighbouring hits stay together); the simplest shape within one standard error of the best
        wins, from a constant up (for fewer than 16 hits, a constant unless the shape halves its
        error), and a constant is what the
        take supports (see supportedConstantMs), no shift when that is none. Breakpoints stand only
        at velocities played, where enough hits support them on both sides, at least a few
        velocities apart, with the curve level beyond the softest and the hardest hit and its delays
        within the offsets played, widened by the random range. The random range, centred on zero, has the variance of
        what the curve leaves unexplained beyond the file's own resolution, with stray hits trimmed.
        Gain stays 100; everything is clamped to the parameters' ranges. Once `stop` is set it
        soon returns, with settings of no use. */
    NoteFeel fitNoteFeel (int note, const std::vector<Hit>& hits, const std::atomic<bool>* stop = nullptr);

    /** What a take teaches: the notes with enough hits, fitted, and the others with their counts. */
    struct TakeFeel
    {
        std::vector<NoteFeel> learned; // by note number
        std::map<int, int> tooFewHits;
    };

    /** Fits every note of the take that has at least `minimumHits` hits not left out; with
        `onlyNotes` not empty, only those notes. Once `stop` is set it soon returns what it has,
        which is then of no use. */
    TakeFeel fitTakeFeel (const std::vector<Hit>& hits, int minimumHits, const std::set<int>& onlyNotes,
                          const std::atomic<bool>* stop = nullptr);
}
