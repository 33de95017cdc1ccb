#pragma once

#include "FeelShape.h"
#include "Hit.h"

#include <array>
#include <atomic>
#include <limits>
#include <vector>

namespace halvestra::learn
{
    /** A shape's squared error on hits it was not fitted to. */
    struct CrossValidation
    {
        double meanSquare = std::numeric_limits<double>::infinity();
        double standardError = 0.0;
        bool available = false; // whether every fold's hits supported the shape
    };

    /** Each shape (in the order of allShapes) fitted to all folds but one and judged on that one,
        with the take's bars as folds when it has three or more, so that neighbouring hits stay
        together. Stops between folds once `stop` is set; what it gives then is of no use. */
    std::array<CrossValidation, 4> crossValidate (const std::vector<Hit>& hits,
                                                  const std::atomic<bool>* stop = nullptr);

    /** The simplest shape, from a constant offset up, whose error lies within one standard error
        of the best one's; a constant offset where too few hits leave any to test on. */
    FeelShape chooseShape (const std::array<CrossValidation, 4>& validation);
}
