#pragma once

#include "BandEnergies.h"

#include <vector>

namespace halvestra::learn
{
    /** How much of each spectrum, none negative, sums closest to `x` (by least squares), and the
        squared error left in `residual`: every subset of the spectra is solved and the best one
        whose parts are all positive kept. For the two or three drums of a loop. */
    std::vector<double> nonNegativeParts (const std::vector<Bands>& spectra, const Bands& x, double& residual);
}
