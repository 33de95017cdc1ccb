/*
 * Turns a recording into sample positions where hits begin, and measures levels around them.
 * findAttacks drives the main path: aubioOnsets gives rough positions, attackNear picks a peak
 * near each one, and attackWithin walks back from that peak to the start of the rise.
 * timedOnWholeSignal uses the same walk to time hits found elsewhere. Positions are unsigned, so
 * windows reaching back start at `x - min (x, length)`, which stops at 0 instead of wrapping.
 */
#include "Onsets.h"
#include "AubioObjects.h"
#include "Percentile.h"

#include <algorithm>
#include <cmath>

namespace halvestra::learn
{
    namespace
    {
        size_t samplesIn (double ms, double sampleRate)
        {
            return (size_t) std::lround (ms * sampleRate / 1000.0);
        }

        double decibels (double magnitude)
        {
            // The lower bound keeps the logarithm finite: silence reads as -180 dB.
            return 20.0 * std::log10 (std::max (magnitude, 1.0e-9));
        }

        /** The largest magnitude in the 20 ms before `at`, up to half a millisecond before it. */
        float peakBefore (const std::vector<float>& samples, double sampleRate, size_t at)
        {
            auto peak = 0.0f;
            const auto gap = samplesIn (0.5, sampleRate);

            // `i + gap < at` rather than `i < at - gap`, which would wrap for an attack in the
            // first half millisecond. At 0 the loop is empty and the peak is 0.
            for (auto i = at - std::min (at, samplesIn (20.0, sampleRate)); i + gap < at; ++i)
                peak = std::max (peak, std::abs (samples[i]));

            return peak;
        }

        /** The largest magnitude in the 30 ms from `at`. */
        float peakAfter (const std::vector<float>& samples, double sampleRate, size_t at)
        {
            auto peak = 0.0f;

            for (auto i = at; i < std::min (samples.size(), at + samplesIn (30.0, sampleRate)); ++i)
                peak = std::max (peak, std::abs (samples[i]));

            return peak;
        }

        /** aubio's onsets, in samples: a spectral-flux detector that hears kicks as well as cymbals. */
        std::vector<size_t> aubioOnsets (const AudioSignal& signal, const std::atomic<bool>* stop)
        {
            constexpr uint_t windowSize = 1024, hopSize = 128;
            AubioOnset onset (
                new_aubio_onset ("specflux", windowSize, hopSize, (uint_t) std::lround (signal.sampleRate)));
            AubioVector hop (new_fvec (hopSize)), found (new_fvec (1));

            if (onset == nullptr || hop == nullptr || found == nullptr)
                return {};

            aubio_onset_set_threshold (onset.get(), 0.2f);
            aubio_onset_set_minioi_ms (onset.get(), 25.0f);
            aubio_onset_set_silence (onset.get(), -80.0f);

            std::vector<size_t> onsets;
            const auto& samples = signal.samples;

            for (size_t start = 0; start < samples.size(); start += hopSize)
            {
                // Looks at the flag once per 1024 hops (131072 samples, about 3 s at 44.1 kHz),
                // the first hop included, so a flag set beforehand gives no onsets.
                if (stop != nullptr && start % (1024 * hopSize) == 0 && stop->load())
                    break;

                // aubio takes whole hops, so the last one is filled up with zeros.
                for (uint_t i = 0; i < hopSize; ++i)
                    hop->data[i] = start + i < samples.size() ? samples[start + i] : 0.0f;

                aubio_onset_do (onset.get(), hop.get(), found.get());

                // `found` only tells that there was an onset in this hop; its position in samples
                // comes from aubio_onset_get_last.
                if (found->data[0] > 0.0f)
                    onsets.push_back (aubio_onset_get_last (onset.get()));
            }

            return onsets;
        }
    }

    std::optional<size_t> attackNear (const std::vector<float>& samples, double sampleRate, size_t around,
                                      size_t notBefore, float share)
    {
        if (samples.empty() || notBefore >= samples.size())
            return {};

        around = std::min (around, samples.size() - 1);
        // The search for the start reaches further back than the one for the peak. At 48 kHz with
        // `around` 10000, the peak is sought from 9280 up to 11200, but its attack may begin as
        // early as 8560, unless `notBefore` is later.
        const auto searchStart = std::max (notBefore, around - std::min (around, samplesIn (30.0, sampleRate)));
        const auto peakEnd = std::min (samples.size(), around + samplesIn (25.0, sampleRate));
        const auto peakStart = std::max (searchStart, around - std::min (around, samplesIn (15.0, sampleRate)));

        // Where `notBefore` lies past the peak window, the loop does not run and this start value
        // stands; it is a valid index thanks to the checks above.
        auto peakAt = peakStart;

        for (auto i = peakStart; i < peakEnd; ++i)
            if (std::abs (samples[i]) > std::abs (samples[peakAt]))
                peakAt = i;

        // The end is exclusive, hence the + 1. attackWithin looks for the peak again from
        // `searchStart`, so a louder sample before `peakStart` takes the place of `peakAt` there.
        const auto attack = attackWithin (samples, searchStart, peakAt + 1, sampleRate, share);

        // Where the signal was already as loud before, this is no more than the ringing of the hit before.
        if (std::abs (samples[peakAt]) >= 2.0f * peakBefore (samples, sampleRate, attack))
            return attack;

        // A low drum's body may build up through some slow cycles, or dip between its click and
        // its body: where it rose from far below, that rise is its attack.
        const auto rise = attackWithin (samples, searchStart, peakAt + 1, sampleRate, share, lowestCycleGapMs);

        // Stricter than the test above, as the longer gap can lead back into an earlier sound:
        // with 0.1 before the rise, at least 0.4 must follow within 30 ms.
        if (peakAfter (samples, sampleRate, rise) >= 4.0f * peakBefore (samples, sampleRate, rise))
            return rise;

        return {};
    }

    size_t attackWithin (const std::vector<float>& samples, size_t from, size_t to, double sampleRate, float share,
                         double longestGapMs)
    {
        to = std::min (to, samples.size());

        // An empty range has no peak to walk back from, so its start is the answer, even when that
        // lies past the last sample.
        if (from >= to)
            return from;

        auto peakAt = from;

        for (auto i = from; i < to; ++i)
            if (std::abs (samples[i]) > std::abs (samples[peakAt]))
                peakAt = i;

        const auto threshold = share * std::abs (samples[peakAt]);

        // Back from the peak for as long as the signal keeps coming above the threshold: a longer gap ends the attack.
        const auto longestGap = samplesIn (longestGapMs, sampleRate);
        auto attack = peakAt;

        // The index drops inside the body, so `from` itself is still examined. The walk ends 40 ms
        // before the peak at the latest, however loud the signal stays.
        for (auto i = peakAt; i > from && peakAt - i < samplesIn (40.0, sampleRate);)
        {
            --i;

            // A wave dips below the threshold at each zero crossing, so quiet samples are passed
            // over until too many follow one another. At 48 kHz a 3 ms gap is 144 samples: the
            // 145th quiet one in a row ends the walk, and `attack` stays at the last loud one.
            if (std::abs (samples[i]) >= threshold)
                attack = i;
            else if (attack - i > longestGap)
                break;
        }

        return attack;
    }

    std::vector<size_t> timedOnWholeSignal (const AudioSignal& whole, const std::vector<size_t>& partAttacks,
                                            double earliestMs)
    {
        const auto before = samplesIn (earliestMs, whole.sampleRate), after = samplesIn (10.0, whole.sampleRate);
        std::vector<size_t> attacks;

        // Gives one result for each part attack, in the same order, so indexes still match. Two
        // close attacks may land on the same sample; neither is dropped.
        for (const auto attack : partAttacks)
            attacks.push_back (attackWithin (whole.samples, attack - std::min (attack, before), attack + after,
                                             whole.sampleRate, wholeSignalShareOfPeak));

        return attacks;
    }

    double peakDbAfter (const std::vector<float>& samples, double sampleRate, size_t attack)
    {
        auto peak = 0.0f;
        const auto end = std::min (samples.size(), attack + samplesIn (30.0, sampleRate));

        for (auto i = attack; i < end; ++i)
            peak = std::max (peak, std::abs (samples[i]));

        return decibels (peak);
    }

    double noiseFloorDb (const AudioSignal& signal)
    {
        // At least one sample, or the loop below would not advance.
        const auto stretch = std::max<size_t> (1, samplesIn (10.0, signal.sampleRate));
        std::vector<double> peaks;

        // An incomplete stretch at the end is ignored, since it could look quieter than it is. A
        // signal shorter than one stretch leaves no peaks, and the result is -180 dB.
        for (size_t start = 0; start + stretch <= signal.samples.size(); start += stretch)
        {
            auto peak = 0.0f;

            for (auto i = start; i < start + stretch; ++i)
                peak = std::max (peak, std::abs (signal.samples[i]));

            peaks.push_back (peak);
        }

        return decibels (percentile (peaks, 0.1));
    }

    std::vector<size_t> findAttacks (const AudioSignal& signal, float share, const std::atomic<bool>* stop)
    {
        std::vector<size_t> attacks;
        size_t notBefore = 0;

        for (const auto onset : aubioOnsets (signal, stop))
        {
            const auto attack = attackNear (signal.samples, signal.sampleRate, onset, notBefore, share);

            if (! attack.has_value() || (! attacks.empty() && *attack <= attacks.back()))
                continue;

            attacks.push_back (*attack);
            // Keeps the next search from walking back into this hit: its attack can begin 10 ms
            // after this one at the earliest.
            notBefore = *attack + samplesIn (10.0, signal.sampleRate);
        }

        return attacks;
    }
}
