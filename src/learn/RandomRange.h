#pragma once

#include "Hit.h"
#include "model/GuiParams.h"

#include <vector>

namespace halvestra::learn
{
    /** The half-width of the random range, centred on zero, that has the variance of what the
        settings' curve leaves unexplained beyond the file's own resolution, with stray hits
        trimmed; within the parameters' range. */
    int randomHalfWidthFor (const std::vector<Hit>& hits, const GuiParams& settings);
}
