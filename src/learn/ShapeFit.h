#pragma once

#include "FeelShape.h"
#include "Hit.h"
#include "model/GuiParams.h"

#include <atomic>
#include <optional>
#include <vector>

namespace halvestra::learn
{
    /** A shape fitted to hits by least squares through the plug-in's own breakpoint rules, in
        whole milliseconds within the parameters' ranges, or nothing when the hits cannot support
        it: a breakpoint stands only where enough hits support it on both sides, and breakpoints
        stand at least a few velocities apart. Once `stop` is set it soon returns, with nothing. */
    std::optional<GuiParams> fitShape (const std::vector<Hit>& hits, FeelShape shape,
                                       const std::atomic<bool>* stop = nullptr);

    /** The sum of the squared differences between the hits' offsets and where the settings put them. */
    double squaredError (const std::vector<Hit>& hits, const GuiParams& settings);
}
