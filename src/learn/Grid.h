#pragma once

#include <optional>
#include <string>
#include <vector>

namespace halvestra::learn
{
    /** The beats between two lines of a grid written as 1/4, 1/8, 1/16, 1/32, 1/8t or 1/16t. */
    std::optional<double> parseGrid (const std::string& grid);

    /** The grids parseGrid knows, for a message: "1/4, 1/8, ... or 1/16t". */
    std::string gridNames();

    /** Grids for a message: "1/8, 1/16 or 1/8t". */
    std::string listedGrids (const std::vector<std::string>& grids);

    /** The grids parseGrid knows, in the order gridNames lists them. */
    constexpr const char* gridChoices[] = { "1/4", "1/8", "1/16", "1/32", "1/8t", "1/16t" };
}
