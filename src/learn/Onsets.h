#pragma once

#include "AudioSignal.h"

#include <atomic>
#include <cstddef>
#include <optional>
#include <vector>

namespace halvestra::learn
{
    /** Where hits begin in a recording, in samples from its start and in time order: aubio's onsets,
        each moved to the first sample of its attack, where it last rose from below `share` of its
        peak (a tenth unless told). Once `stop` is set it soon returns what it has. */
    std::vector<size_t> findAttacks (const AudioSignal& signal, float share = 0.1f,
                                     const std::atomic<bool>* stop = nullptr);

    /** The first sample of the attack whose onset aubio placed near `around`: the peak just after
        it, then back to where the signal last rose from below a tenth of that peak, and never before
        `notBefore`; nothing where that peak is no more than the ringing of the hit before. A low
        drum whose body builds up through slow cycles is followed back through them to where it
        rose from far below. `share` as findAttacks takes it. */
    std::optional<size_t> attackNear (const std::vector<float>& samples, double sampleRate, size_t around,
                                      size_t notBefore, float share = 0.1f);

    /** The longest stretch an attack's signal stays below its threshold between zero crossings
        while it rises: a drum's click and body. */
    constexpr double clickGapMs = 3.0;

    /** The same for a low drum's first cycles, through which its body builds. */
    constexpr double lowestCycleGapMs = 12.0;

    /** The first sample of the attack whose peak lies from `from` to `to`: back from that peak to
        where the signal last rose from below `share` of it (a tenth unless told) with no longer
        gap than `longestGapMs`, not before `from`. */
    size_t attackWithin (const std::vector<float>& samples, size_t from, size_t to, double sampleRate,
                         float share = 0.1f, double longestGapMs = clickGapMs);

    /** Hits found in one part of the spectrum (see DrumParts), timed on the whole signal: a drum's
        low part builds up some milliseconds after its attack, and the filter spreads any part a
        little earlier. Each is where the whole signal last rose from below a quarter of the hit's
        peak, which another drum's bleed just before it seldom reaches, and no more than
        `earliestMs` before the part's attack. */
    std::vector<size_t> timedOnWholeSignal (const AudioSignal& whole, const std::vector<size_t>& partAttacks,
                                            double earliestMs);

    /** How far before its part's attack a hit's attack on the whole signal may lie: a low drum's
        body builds up some cycles after its click, other parts follow their attacks closely. */
    constexpr double lowPartLagMs = 20.0, partLagMs = 6.0;

    /** The share of a hit's peak its attack is timed at on a whole signal, where other drums sound too. */
    constexpr float wholeSignalShareOfPeak = 0.25f;

    /** The largest magnitude in the first 30 ms from `attack`, in dB of full scale. */
    double peakDbAfter (const std::vector<float>& samples, double sampleRate, size_t attack);

    /** The level the recording never falls below for long, in dB of full scale: the peak of its
        quietest stretches (the tenth percentile of 10 ms stretches). */
    double noiseFloorDb (const AudioSignal& signal);

    /** How far above the noise floor a hit's peak must lie to be a hit at all. */
    constexpr double clearanceAboveNoiseDb = 12.0;
}
