#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

namespace halvestra::learn
{
    /** The value a share (0 to 1) of the way through the sorted values, the nearest rank; 0 for none. */
    inline double percentile (std::vector<double> values, double share)
    {
        if (values.empty())
            return 0.0;

        std::sort (values.begin(), values.end());
        return values[(size_t) std::llround (share * (double) (values.size() - 1))];
    }
}
