#pragma once

#include "ForceInline.h"
#include "GuiParams.h"
#include "TimelineDraws.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace halvestra
{
    /** The grids a groove's positions stand on, by how the beat (a quarter note) is divided. */
    enum class GrooveGrid : uint8_t
    {
        eighths,
        sixteenths,
        eighthTriplets,
        sixteenthTriplets
    };

    /** What a grid is: its positions per beat and its name, as the state and the tools spell it. */
    struct GrooveGridInfo
    {
        GrooveGrid grid;
        int positionsPerBeat;
        const char* text;
    };

    // clang-format off
    inline constexpr std::array<GrooveGridInfo, 4> grooveGridTable {{
        { GrooveGrid::eighths,           2, "1/8" },
        { GrooveGrid::sixteenths,        4, "1/16" },
        { GrooveGrid::eighthTriplets,    3, "1/8t" },
        { GrooveGrid::sixteenthTriplets, 6, "1/16t" },
    }};
    // clang-format on

    constexpr const GrooveGridInfo& infoOf (GrooveGrid grid) noexcept
    {
        return grooveGridTable[(size_t) grid];
    }

    /** For each grid, the position of each tick of a beat: the nearest line (a tick halfway
        between two going to the later), counted from the beat's first; the last lines' ticks
        belong to the next beat's first. Worked out once, so that a note-on only looks it up. */
    inline constexpr auto positionsOfTicks = []
    {
        std::array<std::array<uint8_t, (size_t) timelineTicksPerQuarter>, grooveGridTable.size()> table {};

        for (size_t grid = 0; grid < table.size(); ++grid)
        {
            const auto positions = grooveGridTable[grid].positionsPerBeat;

            for (int tick = 0; tick < timelineTicksPerQuarter; ++tick)
            {
                const auto line = (tick * positions + timelineTicksPerQuarter / 2) / timelineTicksPerQuarter;
                table[grid][(size_t) tick] = (uint8_t) (line == positions ? 0 : line);
            }
        }

        return table;
    }();

    /** The place of a timeline tick within its beat: any tick, negative or far away, has one. */
    HALVESTRA_FORCE_INLINE size_t tickInBeat (int64_t tick) noexcept
    {
        // Whole beats ahead, so that it is the remainder of a positive number, by a constant;
        // further than any tick a timeline gives.
        constexpr auto beatsAhead = (uint64_t) timelineTicksPerQuarter << 42;
        return (size_t) (((uint64_t) tick + beatsAhead) % (uint64_t) timelineTicksPerQuarter);
    }

    /** The grid a name spells, or nothing for any other text. */
    std::optional<GrooveGrid> grooveGridNamed (std::string_view text) noexcept;

    /** The groove: a mode the user opts into, in which each note number is moved by milliseconds of
        its own for each position of the beat on a grid, the position a note-on takes from where it
        stands on the host's timeline. The groove's offset is scaled by its amount and added to the
        note's velocity offset before the note's gain. Outside the host parameters.

        Only the positions of the grid hold offsets: a grid with fewer positions clears the rest. */
    struct GrooveSettings
    {
        static constexpr int mostPositions = 6;
        static constexpr int largestOffsetMs = 100;
        static constexpr int largestAmountPercent = 200;
        static constexpr int defaultAmountPercent = 100;
        static constexpr GrooveGrid defaultGrid = GrooveGrid::sixteenths;

        using NoteOffsets = std::array<int8_t, mostPositions>;

        bool on = false;
        GrooveGrid grid = defaultGrid;
        int amountPercent = defaultAmountPercent;
        std::array<NoteOffsets, numNotes> offsets {};

        int positions() const noexcept { return infoOf (grid).positionsPerBeat; }

        /** Whether any of a note's positions holds an offset. */
        bool hasOffsets (int note) const noexcept;

        /** Off, on the default grid and amount, with no offset: what a state without a groove holds. */
        bool isDefault() const noexcept;

        bool operator== (const GrooveSettings& other) const noexcept;
        bool operator!= (const GrooveSettings& other) const noexcept { return ! operator== (other); }

        /** The same groove on another grid, keeping the offsets of the positions both have. */
        GrooveSettings withGrid (GrooveGrid newGrid) const noexcept;

        /** Sets one offset, limited to the range an offset takes; a position past the grid's is ignored. */
        void setOffset (int note, int position, int ms) noexcept;

        /** The position on a grid of a timeline tick (see positionsOfTicks). */
        static int positionAt (int64_t tick, GrooveGrid grid) noexcept
        {
            return positionsOfTicks[(size_t) grid][tickInBeat (tick)];
        }

        /** A note's groove offset at a timeline tick, scaled by the amount: in hundredths of a ms. */
        int scaledOffsetAt (int note, int64_t tick) const noexcept
        {
            return offsets[(size_t) note][(size_t) positionAt (tick, grid)] * amountPercent;
        }

        /** The earliest and the latest a note's groove moves it, in ms scaled by the amount: 0 counts
            among them, as a note off the timeline is not moved. Both 0 while the groove is off. */
        struct Reach
        {
            double earliestMs = 0.0;
            double latestMs = 0.0;
        };

        Reach reachOf (int note) const noexcept;
    };
}
