/*
 * Edits, compares and measures the groove's offsets, and checks the grid table while compiling.
 * Positions past the grid's own count stay at zero: setOffset refuses them and withGrid clears
 * them. That lets hasOffsets and the comparison read whole arrays without asking which grid is
 * set.
 */
#include "GrooveSettings.h"

#include <algorithm>

namespace halvestra
{
    namespace
    {
        // infoOf indexes the table by the enum's value, so a misplaced row would hand a grid
        // another one's positions.
        constexpr bool tableFollowsTheEnum() noexcept
        {
            for (size_t i = 0; i < grooveGridTable.size(); ++i)
                if ((size_t) grooveGridTable[i].grid != i
                    || timelineTicksPerQuarter % grooveGridTable[i].positionsPerBeat != 0
                    || grooveGridTable[i].positionsPerBeat > GrooveSettings::mostPositions)
                    return false;

            return true;
        }

        static_assert (tableFollowsTheEnum(), "a grid's row stands at its value and divides the timeline's ticks");
    }

    std::optional<GrooveGrid> grooveGridNamed (std::string_view text) noexcept
    {
        for (const auto& info : grooveGridTable)
            if (text == info.text)
                return info.grid;

        return {};
    }

    bool GrooveSettings::hasOffsets (int note) const noexcept
    {
        const auto& noteOffsets = offsets[(size_t) note];
        return std::any_of (noteOffsets.begin(), noteOffsets.end(), [] (int8_t ms) { return ms != 0; });
    }

    bool GrooveSettings::isDefault() const noexcept
    {
        return *this == GrooveSettings {};
    }

    bool GrooveSettings::operator== (const GrooveSettings& other) const noexcept
    {
        return on == other.on && grid == other.grid && amountPercent == other.amountPercent && offsets == other.offsets;
    }

    GrooveSettings GrooveSettings::withGrid (GrooveGrid newGrid) const noexcept
    {
        auto changed = *this;
        changed.grid = newGrid;

        // positions() already reads the new grid here: going from 1/16 to 1/8t keeps positions 0
        // to 2 and zeroes 3 to 5.
        for (auto& noteOffsets : changed.offsets)
            std::fill (noteOffsets.begin() + changed.positions(), noteOffsets.end(), int8_t { 0 });

        return changed;
    }

    void GrooveSettings::setOffset (int note, int position, int ms) noexcept
    {
        if (note < 0 || note >= numNotes || position < 0 || position >= positions())
            return;

        // The clamp to 100 either way comes before the cast, as int8_t holds no more than 127.
        offsets[(size_t) note][(size_t) position] = (int8_t) std::clamp (ms, -largestOffsetMs, largestOffsetMs);
    }

    GrooveSettings::Reach GrooveSettings::reachOf (int note) const noexcept
    {
        if (! on)
            return {};

        const auto& noteOffsets = offsets[(size_t) note];
        const auto [lowest, highest] = std::minmax_element (noteOffsets.begin(), noteOffsets.begin() + positions());
        const auto scaled = [this] (int ms) { return (double) ms * (double) amountPercent / 100.0; };
        // Offsets from -20 to 10 at 150 % give -30 and 15 ms; with offsets from 5 to 10 the
        // earliest stays 0.
        return { scaled (std::min (0, (int) *lowest)), scaled (std::max (0, (int) *highest)) };
    }
}
