#include "ConstantShift.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <map>
#include <set>
#include <utility>

namespace halvestra::learn
{
    namespace
    {
        double meanOf (const std::vector<double>& values)
        {
            auto sum = 0.0;

            for (const auto v : values)
                sum += v;

            return values.empty() ? 0.0 : sum / (double) values.size();
        }

        /** How many standard errors a mean of `count` values, pure scatter around zero, stays
            within nineteen times in twenty: Student's t at 97.5 % for count - 1 degrees of freedom. */
        double standardErrorsFor95 (size_t count)
        {
            static constexpr double t[] = { 12.71, 4.30, 3.18, 2.78, 2.57, 2.45, 2.36, 2.31, 2.26, 2.23,
                                            2.20,  2.18, 2.16, 2.14, 2.13, 2.12, 2.11, 2.10, 2.09, 2.09,
                                            2.08,  2.07, 2.07, 2.06, 2.06, 2.06, 2.05, 2.05, 2.05, 2.04 };
            const auto freedom = count > 1 ? count - 1 : 1;
            return freedom <= std::size (t) ? t[freedom - 1] : 1.96 + 2.4 / (double) freedom;
        }

        /** The standard error of the mean of values (0 for fewer than two). */
        double standardErrorOf (const std::vector<double>& values)
        {
            if (values.size() < 2)
                return 0.0;

            const auto mean = meanOf (values);
            auto variance = 0.0;

            for (const auto v : values)
                variance += (v - mean) * (v - mean) / (double) (values.size() - 1);

            return std::sqrt (variance / (double) values.size());
        }
        /** What a stretch of the take says about its lean: the mean offset and the standard error
            of that mean, taken over its bars when it has three or more (neighbouring hits share a
            drummer's moment: bars, not hits, are what vary freely), otherwise over its hits. */
        struct Lean
        {
            double meanMs = 0.0, standardErrorMs = 0.0;
            size_t samples = 0;
        };

        Lean leanOf (const std::vector<Hit>& hits)
        {
            std::vector<double> offsets;
            std::map<int, std::vector<double>> byBar;

            for (const auto& hit : hits)
            {
                offsets.push_back (hit.offsetMs);
                byBar[hit.bar].push_back (hit.offsetMs);
            }

            std::vector<double> barMeans;

            for (const auto& [bar, barOffsets] : byBar)
                barMeans.push_back (meanOf (barOffsets));

            const auto& samples = barMeans.size() >= 3 ? barMeans : offsets;
            return { meanOf (offsets), standardErrorOf (samples), samples.size() };
        }

        /** The take's hits in two halves: its first bars and its last, or its first hits and its
            last when it has but one bar. */
        std::pair<std::vector<Hit>, std::vector<Hit>> halvesOf (const std::vector<Hit>& hits)
        {
            std::set<int> bars;

            for (const auto& hit : hits)
                bars.insert (hit.bar);

            std::pair<std::vector<Hit>, std::vector<Hit>> halves;

            if (bars.size() >= 2)
            {
                const auto middle = *std::next (bars.begin(), (long) bars.size() / 2);

                for (const auto& hit : hits)
                    (hit.bar < middle ? halves.first : halves.second).push_back (hit);
            }
            else
            {
                halves.first.assign (hits.begin(), hits.begin() + (long) hits.size() / 2);
                halves.second.assign (hits.begin() + (long) hits.size() / 2, hits.end());
            }

            return halves;
        }

        /** Whether each half of the take leans the same way as the whole, each by more than one and
            a half of its own standard errors: scatter around zero does that about once in a hundred
            takes. */
        bool everyHalfShows (const std::vector<Hit>& hits, double meanMs)
        {
            const auto [first, second] = halvesOf (hits);
            const auto shows = [meanMs] (const std::vector<Hit>& half)
            {
                const auto lean = leanOf (half);
                return lean.samples >= 2 && lean.meanMs * meanMs > 0.0
                    && std::abs (lean.meanMs) > 1.5 * lean.standardErrorMs;
            };

            return ! first.empty() && ! second.empty() && shows (first) && shows (second);
        }
    }

    double supportedConstantMs (const std::vector<Hit>& hits)
    {
        const auto lean = leanOf (hits);
        const auto mean = lean.meanMs;
        const auto clear = std::abs (mean) > standardErrorsFor95 (lean.samples) * lean.standardErrorMs;

        if (! (clear || everyHalfShows (hits, mean)))
            return 0.0;

        // Shrunk by its standard error alone, as a mean that uncertain predicts the rest of the take best.
        const auto variance = lean.standardErrorMs * lean.standardErrorMs;
        return mean * mean * mean / (mean * mean + variance);
    }
}
