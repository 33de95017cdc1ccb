/*
 * Measures how a short stretch of sound spreads its energy over the bands, and compares such
 * spreads. A stretch is windowed, transformed and its bins summed into bands; the free functions
 * then work on those sums alone. The input and spectrum buffers are reused by each measurement, so
 * one object must not measure on two threads at once.
 */
#include "BandEnergies.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace halvestra::learn
{
    namespace
    {
        // Doubles from 256 until the stretch is long enough: 10 ms at 44100 Hz is 441 samples,
        // which gives 512.
        size_t powerOfTwoFor (double ms, double sampleRate)
        {
            size_t size = 256;

            while ((double) size < ms * sampleRate / 1000.0)
                size *= 2;

            return size;
        }
    }

    BandEnergies::BandEnergies (double ms, double rate)
        : windowSize (powerOfTwoFor (ms, rate)),
          sampleRate (rate),
          fft (new_aubio_fft ((uint_t) windowSize)),
          in (new_fvec ((uint_t) windowSize)),
          spectrum (new_cvec ((uint_t) windowSize))
    {
    }

    Bands BandEnergies::at (const std::vector<float>& samples, long long start)
    {
        constexpr double pi = 3.14159265358979323846;

        for (size_t i = 0; i < windowSize; ++i)
        {
            const auto at = start + (long long) i;
            const auto window = 0.5 - 0.5 * std::cos (2.0 * pi * (double) i / (double) windowSize);
            in->data[i] = at >= 0 && at < (long long) samples.size() ? (float) (window * samples[(size_t) at]) : 0.0f;
        }

        aubio_fft_do (fft.get(), in.get(), spectrum.get());
        Bands bands {};

        for (uint_t bin = 1; bin < spectrum->length; ++bin)
        {
            const auto hz = bin * sampleRate / (double) windowSize;
            // The last edge not above the bin's frequency names its band: 86 Hz lies between 60
            // and 120, so band 1. Below 30 Hz this gives -1 and from 16 kHz on 9, both dropped
            // below.
            const auto band = std::upper_bound (bandEdgesHz.begin(), bandEdgesHz.end(), hz) - bandEdgesHz.begin() - 1;

            if (band >= 0 && band < (long) numBands)
                bands[(size_t) band] += (double) spectrum->norm[bin] * spectrum->norm[bin] / (double) windowSize;
        }

        return bands;
    }

    Bands unitSum (Bands bands)
    {
        const auto sum = std::accumulate (bands.begin(), bands.end(), 0.0);

        for (auto& b : bands)
            b = sum > 0.0 ? b / sum : 0.0;

        return bands;
    }

    double shareIn (const Bands& bands, size_t first, size_t last)
    {
        const auto all = std::accumulate (bands.begin(), bands.end(), 0.0);
        // The end of the range is exclusive, hence the added one; `last` must stay below numBands.
        const auto part = std::accumulate (bands.begin() + (long) first, bands.begin() + (long) last + 1, 0.0);
        return all > 0.0 ? part / all : 0.0;
    }

    double likeness (const Bands& a, const Bands& b)
    {
        auto ab = 0.0, aa = 0.0, bb = 0.0;

        for (size_t i = 0; i < numBands; ++i)
        {
            ab += a[i] * b[i];
            aa += a[i] * a[i];
            bb += b[i] * b[i];
        }

        // Silence on either side counts as fully alike, which also avoids dividing by zero.
        return aa > 0.0 && bb > 0.0 ? ab / std::sqrt (aa * bb) : 1.0;
    }
}
