#pragma once

#include "model/GuiParams.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <map>
#include <optional>
#include <vector>

namespace halvestra::test
{
    /** Recorded drums made from a real kit (Debian's hydrogen-drumkits): each drum's sample placed
        where a known curve puts each hit, at a level that follows its velocity. */
    namespace drums
    {
        constexpr int kick = 36, snare = 38, hat = 42;

        /** Where the kit's samples live (scripts/install-deps.sh installs them). */
        juce::File kitFolder();

        /** A drum's sample: one channel, trimmed to its attack (where it first reaches a tenth of
            its peak: the kit's kick has a faint bump before its body that no level of playing
            would let anyone hear), at the kit's rate. */
        struct Sample
        {
            std::vector<float> samples;
            double sampleRate = 0.0;
        };

        /** The kit's kick, snare and closed hi-hat, by note, or nothing when they cannot be read;
            at the kit's rate, or resampled to `sampleRate` (low-passed below its half first) as a
            recorder at that rate hears them. */
        std::map<int, Sample> loadKit (std::optional<double> sampleRate = {});

        struct PlayedHit
        {
            int note = 0;
            int velocity = 0;
            double seconds = 0.0; // where its sample starts, from the recording's start
        };

        /** A groove of `bars` bars of 4/4 from `startSeconds`: hi-hat on every eighth, kick on 1, the
            "and" of 2 and 3, snare on 2 and 4, velocities drawn from 20 to 127, and each hit moved off
            its line by its note's curve at its velocity (whole samples). */
        std::vector<PlayedHit> playGroove (const std::map<int, GuiParams>& curves, double bpm, double startSeconds,
                                           int bars, double sampleRate, unsigned seed);

        /** The level a velocity is played at: 24 dB from velocity 1 to 127, dB for dB. */
        double gainFor (int velocity);

        /** One stem per drum: its hits, with `bleed` of every other stem's drums (as gain) and
            Gaussian noise of `noise` RMS. */
        std::map<int, std::vector<float>> renderStems (const std::map<int, Sample>& kit,
                                                       const std::vector<PlayedHit>& hits, double seconds, double bleed,
                                                       double noise, unsigned seed);

        /** The stems summed, as a mixed loop. */
        std::vector<float> mixdown (const std::map<int, std::vector<float>>& stems);

        /** Writes one channel as a 24-bit WAV file; false if it cannot. */
        bool writeWav (const juce::File& file, const std::vector<float>& samples, double sampleRate);
    }
}
