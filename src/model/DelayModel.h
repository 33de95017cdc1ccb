#pragma once

#include "GuiParams.h"
#include "TimeStamp.h"

#include <cstdint>

/** How long an event is held back: one beat at the host's tempo, and for a note an offset in
    milliseconds from its settings, converted to whole samples. Pure functions of their inputs. */
namespace halvestra
{
    /** The delay in ms that the three velocity breakpoints give for a velocity (32-bit integer
        arithmetic, truncating toward zero). */
    int breakpointDelayMs (int velocity, const GuiParams& params) noexcept;

    /** Maps a non-negative draw into the inclusive range between a and b (in either order). */
    int mapDrawToRange (int a, int b, int draw) noexcept;

    /** 0 for a non-positive rate, else ms / 1000 * sampleRate. */
    double msToSampleRate (double ms, double sampleRate) noexcept;

    /** One beat in ms at a tempo; 0 for a tempo of exactly 0. */
    double beatMsAtTempo (double bpm) noexcept;

    /** The whole delay in samples for an event, given the beat and the already drawn random amount. */
    int64_t delayInSamples (const TimeStamp& stamp, const GuiParams& params, double beatMs, int randomMs,
                            double sampleRate) noexcept;

    /** The largest offset, either way, that any settings can give a note: every delay and random
        amount at their range's end, times the largest gain. */
    double largestOffsetMs() noexcept;
}
