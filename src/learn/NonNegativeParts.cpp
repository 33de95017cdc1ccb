/*
 * Splits a band spectrum into amounts of given spectra, none of them negative, by trying each
 * combination of the spectra. Each combination is solved by plain least squares, which may yield
 * negative amounts; such a solution is dropped, and of the rest the one with the smallest squared
 * error is kept. The work doubles with each added spectrum, which suits a handful of them.
 */
#include "NonNegativeParts.h"

#include <cmath>
#include <optional>

namespace halvestra::learn
{
    namespace
    {
        /** The least-squares parts of the spectra in `in` (the others none), by Gaussian elimination
            of the normal equations; nothing where they do not tell the parts apart. */
        std::optional<std::vector<double>> leastSquaresParts (const std::vector<Bands>& spectra,
                                                              const std::vector<size_t>& in, const Bands& x)
        {
            const auto n = in.size();
            std::vector<std::vector<double>> m (n, std::vector<double> (n + 1, 0.0));

            // Each row holds one spectrum's products with the chosen spectra and, in the last
            // column, its product with x.
            for (size_t r = 0; r < n; ++r)
            {
                for (size_t c = 0; c < n; ++c)
                    for (size_t b = 0; b < numBands; ++b)
                        m[r][c] += spectra[in[r]][b] * spectra[in[c]][b];

                for (size_t b = 0; b < numBands; ++b)
                    m[r][n] += spectra[in[r]][b] * x[b];
            }

            for (size_t p = 0; p < n; ++p)
            {
                auto pivot = p;

                for (size_t r = p + 1; r < n; ++r)
                    if (std::abs (m[r][p]) > std::abs (m[pivot][p]))
                        pivot = r;

                std::swap (m[p], m[pivot]);

                // Two identical spectra give identical rows, which cancel to a zero pivot here;
                // dividing by it would ruin the parts.
                if (std::abs (m[p][p]) <= 1.0e-12)
                    return {};

                // Clears the column in the rows above as well as below, so no back substitution is
                // needed. Columns run from right to left because m[r][p] is part of the factor and
                // must keep its value until last.
                for (size_t r = 0; r < n; ++r)
                    if (r != p)
                        for (size_t c = n + 1; c-- > p;)
                            m[r][c] -= m[r][p] / m[p][p] * m[p][c];
            }

            std::vector<double> parts (spectra.size(), 0.0);

            for (size_t r = 0; r < n; ++r)
                parts[in[r]] = m[r][n] / m[r][r];

            return parts;
        }

        double squaredError (const std::vector<Bands>& spectra, const std::vector<double>& parts, const Bands& x)
        {
            auto error = 0.0;

            for (size_t b = 0; b < numBands; ++b)
            {
                auto fitted = 0.0;

                for (size_t d = 0; d < spectra.size(); ++d)
                    fitted += parts[d] * spectra[d][b];

                error += (x[b] - fitted) * (x[b] - fitted);
            }

            return error;
        }
    }

    std::vector<double> nonNegativeParts (const std::vector<Bands>& spectra, const Bands& x, double& residual)
    {
        const auto k = spectra.size();
        std::vector<double> best (k, 0.0);
        // Starts from no parts at all, whose error is the sum of x squared. This is the answer
        // when no combination does better, and it keeps the residual from exceeding that sum.
        residual = squaredError (spectra, best, x);

        // Each bit stands for one spectrum: subset 5, binary 101, takes the first and the third.
        // Three spectra make seven combinations.
        for (unsigned subset = 1; subset < (1u << k); ++subset)
        {
            std::vector<size_t> in;

            for (size_t d = 0; d < k; ++d)
                if ((subset & (1u << d)) != 0)
                    in.push_back (d);

            const auto parts = leastSquaresParts (spectra, in, x);

            if (! parts.has_value())
                continue;

            auto positive = true;

            // With spectra (1, 0) and (1, 1) and x (0, 1), both together give -1 and 1 and are
            // dropped. The second alone gives 0.5 with an error of 0.5, better than the starting
            // 1, and wins.
            for (const auto d : in)
                positive = positive && (*parts)[d] > 0.0;

            if (! positive)
                continue;

            if (const auto error = squaredError (spectra, *parts, x); error < residual)
            {
                residual = error;
                best = *parts;
            }
        }

        return best;
    }
}
