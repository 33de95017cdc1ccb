#include "RandomRange.h"
#include "Percentile.h"
#include "model/DelayModel.h"
#include "model/ParamInfo.h"

#include <algorithm>
#include <cmath>

namespace halvestra::learn
{
    namespace
    {
        /** The mean square of what the curve leaves, with hits that stray far from the rest trimmed:
            beyond three spreads (by the interquartile range) from the median. */
        double trimmedMeanSquare (const std::vector<double>& residuals)
        {
            const auto median = percentile (residuals, 0.5);
            const auto spread = (percentile (residuals, 0.75) - percentile (residuals, 0.25)) / 1.349;
            auto sum = 0.0;
            auto count = 0;

            for (const auto r : residuals)
            {
                if (spread > 0.0 && std::abs (r - median) > 3.0 * spread)
                    continue;

                sum += r * r;
                ++count;
            }

            return count > 0 ? sum / count : 0.0;
        }

        /** The half-width a of a uniform range of whole milliseconds from -a to a (whose variance is
            a (a + 1) / 3) with the variance nearest the one given. */
        int uniformHalfWidthFor (double variance)
        {
            const auto varianceOf = [] (int a) { return (double) a * (a + 1) / 3.0; };
            const auto below = (int) std::floor ((std::sqrt (1.0 + 12.0 * variance) - 1.0) / 2.0);
            return std::abs (varianceOf (below) - variance) <= std::abs (varianceOf (below + 1) - variance) ? below
                                                                                                            : below + 1;
        }
    }

    int randomHalfWidthFor (const std::vector<Hit>& hits, const GuiParams& settings)
    {
        std::vector<double> residuals;

        for (const auto& hit : hits)
            residuals.push_back (hit.offsetMs - breakpointDelayMs (hit.velocity, settings));

        // What the file's resolution adds (a hit rounded to its tick) is no part of the drummer's spread.
        auto resolutionVariance = 0.0;

        for (const auto& hit : hits)
            resolutionVariance += hit.tickMs * hit.tickMs / 12.0 / (double) hits.size();

        const auto variance = std::max (0.0, trimmedMeanSquare (residuals) - resolutionVariance);
        return std::min (uniformHalfWidthFor (variance), paramInfoFor (&GuiParams::maxMs).max);
    }
}
