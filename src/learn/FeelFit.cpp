/*
 * Turns a take's hits into settings for each note. fitTakeFeel sorts the hits by note, sets aside
 * those left out and hands each note with enough of them to fitNoteFeel. That one picks a shape by
 * cross-validation, refits it to all the note's hits, and measures what is left over to set the
 * random range. The steps build on each other: the errors and the random range need the final
 * delays.
 */
#include "FeelFit.h"
#include "ConstantShift.h"
#include "CrossValidation.h"
#include "RandomRange.h"
#include "ShapeFit.h"
#include "model/ParamInfo.h"

#include <algorithm>
#include <cmath>

namespace halvestra::learn
{
    NoteFeel fitNoteFeel (int note, const std::vector<Hit>& hits, const std::atomic<bool>* stop)
    {
        NoteFeel feel;
        feel.note = note;
        feel.hits = (int) hits.size();

        // Both iterators are dereferenced, so an empty list must not get here; fitTakeFeel holds
        // such notes back even when minimumHits is 0.
        const auto [softest, hardest] = std::minmax_element (
            hits.begin(), hits.end(), [] (const Hit& a, const Hit& b) { return a.velocity < b.velocity; });
        feel.softestVelocity = softest->velocity;
        feel.hardestVelocity = hardest->velocity;

        const auto validation = crossValidate (hits, stop);

        // A stopped cross-validation may have seen only some folds, so no shape is chosen from it.
        if (stop != nullptr && stop->load())
            return feel;

        feel.shape = chooseShape (validation);

        // A line or a curve through a handful of hits mostly says more than they can: it stands only
        // where it halves the constant's error on hits it was not fitted to.
        constexpr size_t fewestHitsForAShape = 16;
        const auto& chosen = validation[(size_t) feel.shape];
        const auto& constantShift = validation[(size_t) FeelShape::constant];

        // The errors are mean squares, so half the error is a quarter here: against a constant's
        // 64 (8 ms), a line needs 16 (4 ms) or less.
        if (hits.size() < fewestHitsForAShape && feel.shape > FeelShape::constant
            && ! (chosen.available && constantShift.available && 4.0 * chosen.meanSquare <= constantShift.meanSquare))
            feel.shape = FeelShape::constant;

        // The whole take supports at least what each fold did; should it not, a simpler shape serves.
        auto settings = fitShape (hits, feel.shape);

        // Steps down one shape at a time, as far as noShift; the dereference below needs one of
        // them to have fitted.
        for (auto s = (int) feel.shape; ! settings.has_value() && s > 0;)
        {
            feel.shape = allShapes[--s];
            settings = fitShape (hits, feel.shape);
        }

        feel.settings = *settings;

        if (feel.shape == FeelShape::constant)
        {
            // The fitted constant gives way to the supported one, in whole milliseconds: 0.4
            // rounds to 0, and the note then counts as noShift.
            const auto& range = paramInfoFor (&GuiParams::centerD);
            const auto constant = std::clamp ((int) std::lround (supportedConstantMs (hits)), range.min, range.max);
            feel.settings = {};
            feel.settings.lowD = feel.settings.centerD = feel.settings.highD = constant;
            feel.shape = constant == 0 ? FeelShape::noShift : FeelShape::constant;
        }

        const auto rms = [&hits] (double sumOfSquares) { return std::sqrt (sumOfSquares / (double) hits.size()); };
        feel.rmsBeforeMs = rms (squaredError (hits, GuiParams {}));
        feel.rmsAfterMs = rms (squaredError (hits, feel.settings));

        const auto crossValidatedMs = [&] (FeelShape shape)
        {
            // A shape that could not be cross-validated reports the final fit's own error instead,
            // so rmsAfterMs must be set before this is called.
            const auto& v = validation[(size_t) shape];
            return v.available ? std::sqrt (v.meanSquare) : feel.rmsAfterMs;
        };

        feel.crossValidatedMs = crossValidatedMs (feel.shape);
        feel.crossValidatedNoShiftMs = crossValidatedMs (FeelShape::noShift);
        feel.crossValidatedConstantMs = crossValidatedMs (FeelShape::constant);

        const auto spread = randomHalfWidthFor (hits, feel.settings);
        feel.settings.maxMs = spread;
        // Only the lower end is held to its parameter's minimum here, so where that cuts in, the
        // range is no longer centred on zero.
        feel.settings.minMs = std::max (-spread, paramInfoFor (&GuiParams::minMs).min);
        return feel;
    }

    TakeFeel fitTakeFeel (const std::vector<Hit>& hits, int minimumHits, const std::set<int>& onlyNotes,
                          const std::atomic<bool>* stop)
    {
        std::map<int, std::vector<Hit>> keptByNote;
        std::map<int, std::pair<int, int>> leftOutByNote;

        for (const auto& hit : hits)
        {
            if (! onlyNotes.empty() && onlyNotes.count (hit.note) == 0)
                continue;

            // Looking the note up creates its entry even if this hit is left out, so a note with
            // no hits kept still shows up in tooFewHits, with 0.
            auto& kept = keptByNote[hit.note];

            if (hit.leftOut == LeftOut::no)
                kept.push_back (hit);
            else if (hit.leftOut == LeftOut::doubled)
                ++leftOutByNote[hit.note].first;
            else
                ++leftOutByNote[hit.note].second;
        }

        TakeFeel feel;

        for (const auto& [note, kept] : keptByNote)
        {
            if ((int) kept.size() < minimumHits || kept.empty())
            {
                feel.tooFewHits[note] = (int) kept.size();
                continue;
            }

            if (stop != nullptr && stop->load())
                break;

            auto noteFeel = fitNoteFeel (note, kept, stop);
            // A note with nothing left out has no entry yet; the lookup makes one with both counts
            // 0.
            noteFeel.doubled = leftOutByNote[note].first;
            noteFeel.far = leftOutByNote[note].second;
            feel.learned.push_back (noteFeel);
        }

        return feel;
    }
}
