#pragma once

#include <cstdint>

namespace halvestra
{
    constexpr int numNotes = 128;
}

/** The nine timing settings of one note number: three velocity breakpoints with the
    delay in milliseconds at each, the random range in milliseconds and the delay gain
    in percent. Defaults are those of the parameters. */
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
        return highV == other.highV && highD == other.highD && centerV == other.centerV && centerD == other.centerD
            && lowV == other.lowV && lowD == other.lowD && maxMs == other.maxMs && minMs == other.minMs
            && delayGain == other.delayGain;
    }

    bool operator!= (const GuiParams& other) const noexcept { return ! operator== (other); }
};
