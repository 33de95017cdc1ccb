#pragma once

#include "Hit.h"

#include <vector>

namespace halvestra::learn
{
    /** The constant shift hits support, in milliseconds. None when the take leaves its mean
        offset indistinguishable from zero: within the half width of its 95 % confidence interval
        (taken over the take's bars, or over single hits in a take of fewer than three), unless each
        half of the take leans the same way by more than 1.5 of its own standard errors. Otherwise the mean,
        shrunk toward zero only by its standard error s: mean × mean² / (mean² + s²). A clear lean
        is kept nearly whole; the mean of offsets that scatter around zero is nearly always none. */
    double supportedConstantMs (const std::vector<Hit>& hits);
}
