#pragma once

#include "GuiParams.h"
#include "TimeStamp.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

/** How long an event is held back: one beat at the host's tempo, and for a note an offset in
    milliseconds from its settings, converted to whole samples. Pure functions of their inputs;
    the ones every event takes are defined here, so that the audio thread's loop inlines them. */
namespace halvestra
{
    /** The delay in ms that the three velocity breakpoints give for a velocity (32-bit integer
        arithmetic, truncating toward zero). */
    inline int breakpointDelayMs (int velocity, const GuiParams& p) noexcept
    {
        const auto v = velocity;

        if (v == 0)
            return p.centerD;

        if (v >= p.highV && p.highV > p.centerV)
            return p.highD;

        if (v > p.centerV && p.highV > p.centerV)
            return p.centerD + ((p.highD - p.centerD) * (v - p.centerV)) / (p.highV - p.centerV);

        if (v == p.centerV)
            return p.centerD;

        if (v > p.lowV && p.centerV > p.lowV)
            return p.lowD + ((p.centerD - p.lowD) * (v - p.lowV)) / (p.centerV - p.lowV);

        return p.lowD;
    }

    /** Maps a non-negative draw into the inclusive range between a and b (in either order). */
    inline int mapDrawToRange (int a, int b, int draw) noexcept
    {
        const auto lo = std::min (a, b);
        const auto hi = std::max (a, b);
        return lo + draw % (hi - lo + 1);
    }

    /** 0 for a non-positive rate, else ms / 1000 * sampleRate. */
    inline double msToSampleRate (double ms, double rate) noexcept
    {
        return rate <= 0.0 ? 0.0 : ms / 1000.0 * rate;
    }

    /** The nearest whole number, halves away from zero, as std::llround gives it. */
    inline int64_t roundHalfAwayFromZero (double x) noexcept
    {
        // Below 2^52 the fraction is exact; beyond, every double is whole already.
        if (! (std::abs (x) < 4503599627370496.0))
            return (int64_t) std::llround (x);

        const auto truncated = (int64_t) x;
        const auto fraction = x - (double) truncated;
        return truncated + (fraction >= 0.5 ? 1 : (fraction <= -0.5 ? -1 : 0));
    }

    /** What an event's offset is added to: one beat at the host's tempo, or, in sync mode, a fixed
        headroom that a host compensating the plug-in's latency takes back. */
    struct DelayBase
    {
        double ms = 0.0;
        bool isHeadroom = false;
    };

    /** The whole delay in samples for an event, given what its offset is added to, the already
        drawn random amount and, for a note, the groove's offset (scaled by its amount, in hundredths
        of a ms), which the gain scales with the rest. */
    inline int64_t delayInSamples (const TimeStamp& stamp, const GuiParams& params, DelayBase base, int randomMs,
                                   double rate, int grooveHundredthsMs = 0) noexcept
    {
        auto total = base.ms;

        if (stamp.isNote)
        {
            // In hundredths of a ms, exact: the same value as without a groove when it adds nothing.
            const auto h = breakpointDelayMs (stamp.velocity, params);
            const auto hundredths = (randomMs + h) * 100 + grooveHundredthsMs;
            const auto offset = (double) hundredths * (double) params.delayGain / 10000.0;
            total = base.ms + offset;

            // A note is never pulled before its arrival. One beat stays whole when the offset would
            // do so; the headroom is as early as a note can go, and a note asking for more leaves at once.
            if (total < 0.0)
                total = base.isHeadroom ? 0.0 : base.ms;
        }

        if (rate <= 0.0)
            return 0;

        return roundHalfAwayFromZero (msToSampleRate (total, rate));
    }

    /** The delay on the beat: one beat plus the offset. */
    inline int64_t delayInSamples (const TimeStamp& stamp, const GuiParams& params, double beatMs, int randomMs,
                                   double rate) noexcept
    {
        return delayInSamples (stamp, params, DelayBase { beatMs, false }, randomMs, rate);
    }

    /** The tempos the plug-in times a beat at. A host's tempo outside them (0, a fraction of a beat a
        minute, a non-finite value) is taken for a fault: a block keeps the last tempo within them. */
    constexpr double lowestTempoBpm = 1.0;
    constexpr double highestTempoBpm = 999.0;
    constexpr double defaultTempoBpm = 120.0;

    /** Whether a tempo lies within the plug-in's tempos (never for a non-finite value). */
    inline bool isSupportedTempo (double bpm) noexcept
    {
        return bpm >= lowestTempoBpm && bpm <= highestTempoBpm;
    }

    /** The plug-in's tempos as messages name them: "1 to 999 BPM". */
    inline std::string supportedTempoText()
    {
        return std::to_string ((int) lowestTempoBpm) + " to " + std::to_string ((int) highestTempoBpm) + " BPM";
    }

    /** One beat in ms at a tempo; 0 for a tempo of exactly 0. */
    double beatMsAtTempo (double bpm) noexcept;

    /** Where a note struck at a velocity leaves, in ms after one beat (or the headroom): with no
        random amount, and at either end of its random range; the gain included. */
    struct OffsetAtVelocity
    {
        double earliestMs = 0.0;
        double centreMs = 0.0;
        double latestMs = 0.0;
    };

    OffsetAtVelocity offsetAtVelocity (int velocity, const GuiParams& params) noexcept;

    /** The latest a note with these settings can leave, in ms after one beat: the largest offset the
        rules give it at any velocity with the largest random amount and the groove's latest,
        extrapolated breakpoints and the gain included. Negative when every offset pulls the note earlier. */
    double largestOffsetMs (const GuiParams& params, double latestGrooveMs = 0.0) noexcept;

    /** The earliest a note with these settings can leave, in ms before one beat (or the headroom):
        the smallest offset at any velocity with the smallest random amount and the groove's
        earliest (see GrooveSettings::reachOf), the gain included. Positive when every offset holds
        the note back. */
    double smallestOffsetMs (const GuiParams& params, double earliestGrooveMs = 0.0) noexcept;
}
