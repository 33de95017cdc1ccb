#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <map>
#include <optional>
#include <vector>

namespace halvestra::test
{
    /** Recorded drums made from a real multi-layer kit of Debian's hydrogen-drumkits, as a sampler
        plays it: each stroke picks the layer its velocity selects in the kit's drumkit.xml, whose
        sample is placed as it is (untrimmed: a kit's layers begin at different points of their
        samples), scaled by the velocity and the layer's gain. */
    namespace kits
    {
        constexpr int kick = 36, snare = 38, closedHat = 42, pedalHat = 44;

        /** Where a sample's attack lies: the first sample that reaches a quarter of its peak. The
            truth a stroke's heard time is measured against. */
        size_t attackOf (const std::vector<float>& samples);

        struct Layer
        {
            double low = 0.0, high = 1.0; // the velocities it answers, as a share of 127
            std::vector<float> samples;   // one channel, scaled by the layer's gain
            size_t attack = 0;            // see attackOf
        };

        struct Drum
        {
            std::vector<Layer> layers;

            /** The layer a sampler plays for `velocity`: the first whose range holds it. */
            const Layer& layerFor (int velocity) const;
        };

        struct Kit
        {
            juce::String name;
            double sampleRate = 0.0;
            std::map<int, Drum> drums; // by note
        };

        /** A kit of `folder` (under the kits' folder), with each note's instrument named by the
            start of its name in drumkit.xml; nothing when the kit or any of its layers cannot be read. */
        std::optional<Kit> loadKit (const juce::String& folder, const std::map<int, juce::String>& instruments);

        struct Stroke
        {
            int note = 0;
            int velocity = 0;
            double startSeconds = 0.0;  // where its layer's sample starts
            double attackSeconds = 0.0; // where its layer's attack lies: the truth
        };

        /** `bars` bars of 4/4 of a drummer's part, in time order: `hat` on every eighth (accents on
            the beats), kick on 1 and 3 and some off-beats, snare backbeats with flams and drags
            before some (grace notes 15 to 40 ms apart) and ghost notes at velocity 15 to 35;
            nearly every beat has two drums struck together. Each stroke is a few ms off its line. */
        std::vector<Stroke> playPart (const Kit& kit, int hat, int bars, double bpm, double startSeconds,
                                      unsigned seed);

        /** What a session of the part gives. */
        struct Session
        {
            double sampleRate = 0.0;
            std::map<int, std::vector<float>> alone;  // each drum with nothing else
            std::map<int, std::vector<float>> stems;  // each drum's microphone: bleed and noise as well
            std::map<int, std::vector<float>> leaked; // what of each stem is not its own drum
            std::vector<float> loop;                  // the drums mixed, without bleed
        };

        /** Each drum's microphone takes every other drum `bleedDb` down (snare into hi-hat 6 dB
            more) and noise `noiseDb` below full scale. */
        Session record (const Kit& kit, const std::vector<Stroke>& strokes, double seconds, double bleedDb,
                        double noiseDb, unsigned seed);

        /** The largest magnitude of `samples` from `fromSeconds` to `toSeconds`, in dB. */
        double peakDb (const std::vector<float>& samples, double sampleRate, double fromSeconds, double toSeconds);
    }
}
