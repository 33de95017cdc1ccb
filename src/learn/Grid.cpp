/*
 * Translates between grid names and beats per line, and joins names into a readable list;
 * gridChoices and beatsPerLine are matched by index.
 */
#include "Grid.h"

#include <iterator>

namespace halvestra::learn
{
    namespace
    {
        // In the order of gridChoices: 1/8t is a third of a beat, three lines to each. The
        // assertion below catches a differing length, not a differing order.
        constexpr double beatsPerLine[] = { 1.0, 0.5, 0.25, 0.125, 1.0 / 3.0, 1.0 / 6.0 };
        static_assert (std::size (beatsPerLine) == std::size (gridChoices));

        std::string trimmed (const std::string& text)
        {
            const auto isSpace = [] (char c) { return c == ' ' || (c >= 9 && c <= 13); };
            size_t start = 0, end = text.size();

            while (start < end && isSpace (text[start]))
                ++start;

            while (end > start && isSpace (text[end - 1]))
                --end;

            return text.substr (start, end - start);
        }
    }

    std::optional<double> parseGrid (const std::string& grid)
    {
        const auto name = trimmed (grid);

        for (size_t i = 0; i < std::size (gridChoices); ++i)
            if (name == gridChoices[i])
                return beatsPerLine[i];

        return {};
    }

    std::string gridNames()
    {
        return listedGrids ({ std::begin (gridChoices), std::end (gridChoices) });
    }

    std::string listedGrids (const std::vector<std::string>& grids)
    {
        std::string names;

        // Three names read "a, b or c", two "a or b", and one stands alone.
        for (size_t i = 0; i < grids.size(); ++i)
            names += (i == 0 ? "" : i + 1 < grids.size() ? ", " : " or ") + grids[i];

        return names;
    }
}
