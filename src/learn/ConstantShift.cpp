#include "ConstantShift.h"

#include <cmath>
#include <iterator>
#include <map>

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
    }

    double supportedConstantMs (const std::vector<Hit>& hits)
    {
        std::vector<double> offsets;
        std::map<int, std::vector<double>> byBar;

        for (const auto& hit : hits)
        {
            offsets.push_back (hit.offsetMs);
            byBar[hit.bar].push_back (hit.offsetMs);
        }

        // Neighbouring hits share a drummer's moment: a take's bars, not its hits, are what vary freely.
        std::vector<double> barMeans;

        for (const auto& [bar, barOffsets] : byBar)
            barMeans.push_back (meanOf (barOffsets));

        const auto& samples = barMeans.size() >= 3 ? barMeans : offsets;
        const auto mean = meanOf (offsets);
        const auto uncertainty = standardErrorsFor95 (samples.size()) * standardErrorOf (samples);

        if (std::abs (mean) <= uncertainty)
            return 0.0;

        return mean * (1.0 - (uncertainty / mean) * (uncertainty / mean));
    }
}
