/*
 * Splits hits into folds, fits each shape to the hits outside one fold and scores it on those
 * inside, then picks a shape from the scores. foldsOf deals out the folds, crossValidate condenses
 * squared errors to a mean and a standard error, and chooseShape weighs those. Results are indexed
 * by position in allShapes, which ties the steps together.
 */
#include "CrossValidation.h"
#include "ShapeFit.h"
#include "model/DelayModel.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <set>

namespace halvestra::learn
{
    namespace
    {
        /** Which fold each hit belongs to: whole bars, taken in turn, when the take has three or
            more; otherwise single hits in turn. */
        std::vector<int> foldsOf (const std::vector<Hit>& hits, int& numFolds)
        {
            std::set<int> bars;

            for (const auto& hit : hits)
                bars.insert (hit.bar);

            std::vector<int> folds;

            if (bars.size() >= 3)
            {
                // Seven bars make five folds, and the bar at position 5 joins the first in fold 0.
                // Counting positions, not bar numbers, keeps a fold from staying empty where the
                // take skips bars.
                numFolds = std::min (5, (int) bars.size());
                const std::vector<int> barList (bars.begin(), bars.end());

                for (const auto& hit : hits)
                    folds.push_back (
                        (int) (std::lower_bound (barList.begin(), barList.end(), hit.bar) - barList.begin())
                        % numFolds);
            }
            else
            {
                // No hits give no folds and one hit gives one; crossValidate tests nothing in
                // either case.
                numFolds = std::min (5, (int) hits.size());

                for (size_t i = 0; i < hits.size(); ++i)
                    folds.push_back ((int) i % numFolds);
            }

            return folds;
        }
    }

    std::array<CrossValidation, 4> crossValidate (const std::vector<Hit>& hits, const std::atomic<bool>* stop)
    {
        auto numFolds = 0;
        const auto folds = foldsOf (hits, numFolds);
        std::array<std::vector<double>, 4> errors;
        std::array<bool, 4> available { true, true, true, true };

        for (int fold = 0; fold < numFolds && numFolds > 1; ++fold)
        {
            if (stop != nullptr && stop->load())
                break;

            std::vector<Hit> training, heldOut;

            for (size_t i = 0; i < hits.size(); ++i)
                (folds[i] == fold ? heldOut : training).push_back (hits[i]);

            for (size_t s = 0; s < 4; ++s)
            {
                // A shape that fails on one fold is not tried again: errors from some folds only
                // would not compare with the other shapes'.
                const auto settings = available[s] ? fitShape (training, allShapes[s], stop) : std::nullopt;

                if (! settings.has_value())
                {
                    available[s] = false;
                    continue;
                }

                for (const auto& hit : heldOut)
                    errors[s].push_back (std::pow (hit.offsetMs - breakpointDelayMs (hit.velocity, *settings), 2.0));
            }
        }

        std::array<CrossValidation, 4> result;

        for (size_t s = 0; s < 4; ++s)
        {
            if (! available[s] || errors[s].empty())
                continue;

            const auto n = (double) errors[s].size();
            auto mean = 0.0, variance = 0.0;

            for (const auto e : errors[s])
                mean += e / n;

            // Errors of 1 and 3 have mean 2 and variance 2, so a standard error of 1; the floor of
            // 1 keeps a single error from dividing by zero.
            for (const auto e : errors[s])
                variance += (e - mean) * (e - mean) / std::max (1.0, n - 1.0);

            result[s] = { mean, std::sqrt (variance / n), true };
        }

        return result;
    }

    FeelShape chooseShape (const std::array<CrossValidation, 4>& validation)
    {
        if (std::none_of (validation.begin(), validation.end(), [] (const auto& v) { return v.available; }))
            return FeelShape::constant;

        // An unavailable first shape may stand here, as its infinite error loses to a finite one;
        // a tie keeps the simpler shape.
        size_t best = 0;

        for (size_t s = 1; s < 4; ++s)
            if (validation[s].available && validation[s].meanSquare < validation[best].meanSquare)
                best = s;

        // No shift is a constant of nothing; whether the take supports a constant is the constant's
        // own evidence to weigh (see supportedConstantMs), not a threshold on these errors.
        for (size_t s = 1; s < 4; ++s)
            if (validation[s].available
                && validation[s].meanSquare <= validation[best].meanSquare + validation[best].standardError)
                return allShapes[s];

        // Reached only when no shift is best and nothing else lies within its standard error:
        // another best shape passes its own limit above.
        return allShapes[best];
    }
}
