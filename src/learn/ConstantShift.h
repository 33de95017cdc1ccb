#pragma once

#include "Hit.h"

#include <vector>

namespace halvestra::learn
{
    /** The constant shift hits support, in milliseconds: their mean offset shrunk toward zero by
        its own uncertainty u (the half width of its 95 % confidence interval, taken over the take's
        bars, or over single hits in a take of fewer than three): mean × max (0, 1 - (u / mean)²). A clear shift keeps nearly
        all of itself; one within its uncertainty, as the mean of offsets that scatter around zero
        nearly always is, is none. */
    double supportedConstantMs (const std::vector<Hit>& hits);
}
