#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>

//==============================================================================
/** The nine timing settings of one note number. */
struct GuiParams
{
    int32_t highV = 127;
    int32_t highD = 0;
    int32_t centerV = 100;
    int32_t centerD = 0;
    int32_t lowV = 0;
    int32_t lowD = 0;
    int32_t maxMs = 0;
    int32_t minMs = 0;
    int32_t delayGain = 100;

    bool operator== (const GuiParams& other) const noexcept
    {
        return highV == other.highV && highD == other.highD && centerV == other.centerV
            && centerD == other.centerD && lowV == other.lowV && lowD == other.lowD
            && maxMs == other.maxMs && minMs == other.minMs && delayGain == other.delayGain;
    }

    bool operator!= (const GuiParams& other) const noexcept { return ! operator== (other); }
};

/** Template of one of the nine per-note parameters. */
struct ParamInfo
{
    juce::String suffix;
    juce::String name;
    int min;
    int max;
    int defaultValue;
};

//==============================================================================
namespace halvestra
{
    constexpr int numNotes = 128;
    constexpr int numParamsPerNote = 9;
    constexpr int numParameters = 2 + numNotes * numParamsPerNote;

    /** The nine per-note parameter templates, in field order of GuiParams. */
    const std::array<ParamInfo, numParamsPerNote>& getParamInfoTable();

    /** "note" + number + suffix. */
    juce::String makeNoteParameterId (int noteNumber, int fieldIndex);

    /** A pointer to the field of a record that the table's row `fieldIndex` describes. */
    int32_t& fieldOf (GuiParams& params, int fieldIndex) noexcept;
}
