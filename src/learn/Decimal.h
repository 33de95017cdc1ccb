#pragma once

#include <cmath>
#include <cstdio>
#include <string>

namespace halvestra::learn
{
    /** A number with a fixed count of decimals: "108.7". */
    inline std::string withDecimals (double number, int places)
    {
        char text[64];
        std::snprintf (text, sizeof (text), "%.*f", places, number);
        return text;
    }

    /** A share in whole percent, rounded half to even: "75 %". */
    inline std::string percentOf (int part, int whole)
    {
        return std::to_string ((int) std::nearbyint (100.0 * part / (whole > 1 ? whole : 1))) + " %";
    }
}
