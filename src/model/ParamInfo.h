#pragma once

#include "GuiParams.h"

#include <array>
#include <cstddef>

/** One of the nine settings of a note: the host parameter that holds it, the record's
    member that carries it to the delay model, and the editor column that shows it. */
struct ParamInfo
{
    const char* suffix; // "note" + note number + suffix is the parameter's ID
    const char* name;   // the display name, followed directly by the note number
    int min;
    int max;
    int defaultValue;
    const char* caption;      // the editor's column heading
    const char* tooltip;      // the heading's tooltip
    bool tooltipNamesTheNote; // the tooltip ends with the row's note number
    bool isVelocity;          // the editor shows it in the chosen velocity scale
    int32_t GuiParams::*member;
};

namespace halvestra
{
    constexpr int numParamsPerNote = 9;

    /** The nine settings of a note, in the order of the parameters, the record and the editor's columns. */
    // clang-format off
    inline constexpr std::array<ParamInfo, numParamsPerNote> paramInfoTable {{
        { "_highV",     "High Velocity ",   0,    127, 127, "HV",   "High Velocity for note ",          true,  true,  &GuiParams::highV },
        { "_highD",     "High Delay ",      -150, 150, 0,   "HD",   "High Delay time (-150~150 ms)",    false, false, &GuiParams::highD },
        { "_centerV",   "Center Velocity ", 0,    127, 100, "CV",   "Center Velocity",                  false, true,  &GuiParams::centerV },
        { "_centerD",   "Center Delay ",    -150, 150, 0,   "CD",   "Center Delay time (-150~150 ms)",  false, false, &GuiParams::centerD },
        { "_lowV",      "Low Velocity",     0,    127, 0,   "LV",   "Low Velocity",                     false, true,  &GuiParams::lowV },
        { "_lowD",      "Low Delay",        -150, 150, 0,   "LD",   "Low Delay time (-150~150 ms)",     false, false, &GuiParams::lowD },
        { "_maxMs",     "Max RandomMs ",    -150, 150, 0,   "max",  "Max Randomize time (-150~150 ms)", false, false, &GuiParams::maxMs },
        { "_minMs",     "Min RandomMs ",    -150, 150, 0,   "min",  "Min Randomize time (-150~150 ms)", false, false, &GuiParams::minMs },
        { "_delayGain", "Delay Gain ",      0,    300, 100, "GAIN", "Delay Gain (0~300%)",              false, false, &GuiParams::delayGain },
    }};
    // clang-format on

    /** The field of a record that the table's row `fieldIndex` describes. */
    inline int32_t& fieldOf (GuiParams& params, int fieldIndex) noexcept
    {
        return params.*paramInfoTable[(std::size_t) fieldIndex].member;
    }

    inline int32_t fieldOf (const GuiParams& params, int fieldIndex) noexcept
    {
        return params.*paramInfoTable[(std::size_t) fieldIndex].member;
    }

    /** The index of the table's row that describes a member of the record. */
    constexpr int fieldIndexOf (int32_t GuiParams::*member) noexcept
    {
        for (int i = 0; i < numParamsPerNote; ++i)
            if (paramInfoTable[(std::size_t) i].member == member)
                return i;

        return 0;
    }

    /** The row of the table that describes a member of the record. */
    constexpr const ParamInfo& paramInfoFor (int32_t GuiParams::*member) noexcept
    {
        return paramInfoTable[(std::size_t) fieldIndexOf (member)];
    }

    /** Whether a record made without values holds the table's defaults: the defaults are one fact. */
    constexpr bool recordDefaultsAreTheTables() noexcept
    {
        constexpr GuiParams defaults {};

        for (const auto& info : paramInfoTable)
            if (defaults.*info.member != info.defaultValue)
                return false;

        return true;
    }

    static_assert (recordDefaultsAreTheTables(), "GuiParams' member defaults must be the table's defaults");

    /** Whether a value lies in the range of the table's row `fieldIndex`. */
    constexpr bool isInRange (int fieldIndex, int value) noexcept
    {
        return value >= paramInfoTable[(std::size_t) fieldIndex].min
            && value <= paramInfoTable[(std::size_t) fieldIndex].max;
    }
}
