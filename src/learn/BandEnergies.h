#pragma once

#include "AubioObjects.h"

#include <array>
#include <cstddef>
#include <vector>

namespace halvestra::learn
{
    /** A short stretch of a recording's energy in nine octave-wide bands from 30 Hz to 16 kHz. */
    constexpr size_t numBands = 9;
    using Bands = std::array<double, numBands>;

    /** The edges of the bands, in Hz. */
    constexpr std::array<double, numBands + 1> bandEdgesHz { 30, 60, 120, 250, 500, 1000, 2000, 4000, 8000, 16000 };

    /** Each band's energy in a Hann-windowed stretch of a recording, through aubio's FFT. */
    class BandEnergies
    {
    public:
        /** Stretches of at least `ms` milliseconds (a power of two in samples). */
        BandEnergies (double ms, double sampleRate);

        /** The stretch's length, in samples. */
        size_t size() const noexcept { return windowSize; }

        /** The energies of the stretch from `start` (before the recording or beyond it, silence). */
        Bands at (const std::vector<float>& samples, long long start);

    private:
        size_t windowSize;
        double sampleRate;
        AubioFft fft;
        AubioVector in;
        AubioSpectrum spectrum;
    };

    /** The same bands scaled to a sum of one (all zeros stay zeros). */
    Bands unitSum (Bands bands);

    /** The share of the bands' sum from `first` to `last`, both included. */
    double shareIn (const Bands& bands, size_t first, size_t last);

    /** How alike two spectra are, from 0 to 1 (the cosine of the angle between them). */
    double likeness (const Bands& a, const Bands& b);
}
