/*
 * Filters a copy of a recording with one second-order section, first forwards and then backwards
 * over the result. The second pass undoes the delay of the first and applies the filter's gain
 * again, so a low or high pass with the default q is about 6 dB down at its frequency instead of
 * 3.
 */
#include "BandFilter.h"

#include <algorithm>
#include <cmath>

namespace halvestra::learn
{
    namespace
    {
        constexpr double pi = 3.14159265358979323846;

        struct Coefficients
        {
            double b0, b1, b2, a1, a2;
        };

        /** The usual audio-cookbook biquads, normalised so that a0 is 1. */
        Coefficients coefficientsFor (Band band, double frequency, double q, double sampleRate)
        {
            const auto w = 2.0 * pi * frequency / sampleRate;
            const auto alpha = std::sin (w) / (2.0 * q);
            const auto c = std::cos (w);
            const auto a0 = 1.0 + alpha;

            switch (band)
            {
                case Band::lowPass:
                    return { (1.0 - c) / 2.0 / a0, (1.0 - c) / a0, (1.0 - c) / 2.0 / a0, -2.0 * c / a0,
                             (1.0 - alpha) / a0 };
                case Band::highPass:
                    return { (1.0 + c) / 2.0 / a0, -(1.0 + c) / a0, (1.0 + c) / 2.0 / a0, -2.0 * c / a0,
                             (1.0 - alpha) / a0 };
                case Band::bandPass:
                    break;
            }

            // The band pass, with a gain of 1 at its centre frequency.
            return { alpha / a0, 0.0, -alpha / a0, -2.0 * c / a0, (1.0 - alpha) / a0 };
        }

        // Index must be signed, since the backward pass stops at -1. Each pass starts from zero
        // state, as if silence came before it.
        template <typename Index>
        void runOver (std::vector<float>& samples, const Coefficients& k, Index first, Index last, int direction)
        {
            double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;

            for (auto i = first; i != last; i += direction)
            {
                const double x = samples[(size_t) i];
                const auto y = k.b0 * x + k.b1 * x1 + k.b2 * x2 - k.a1 * y1 - k.a2 * y2;
                x2 = x1;
                x1 = x;
                y2 = y1;
                y1 = y;
                samples[(size_t) i] = (float) y;
            }
        }
    }

    std::vector<float> filteredWithoutDelay (const std::vector<float>& samples, double sampleRate, Band band,
                                             double frequency, double q)
    {
        auto result = samples;
        // At 11025 Hz the limit is 3858.75 Hz. It keeps w at or below 0.7 pi, where the sine, and
        // so alpha, stays positive.
        const auto k = coefficientsFor (band, std::min (frequency, highestBandShareOfRate * sampleRate), q, sampleRate);
        const auto n = (long long) result.size();
        runOver (result, k, 0LL, n, 1);
        // For an empty recording both passes start at their end and do nothing.
        runOver (result, k, n - 1, -1LL, -1);
        return result;
    }
}
