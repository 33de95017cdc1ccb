#include "LoopDrums.h"
#include "BandEnergies.h"
#include "DrumParts.h"
#include "NonNegativeParts.h"
#include "Onsets.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace halvestra::learn
{
    namespace
    {
        /** A drum is heard in an onset where its part makes up at least `presentShare` of the energy
            in its own bands (each weighed by how much of the drum sounds there), and not where it
            makes up less than `absentShare`; between them it is unclear. */
        constexpr double presentShare = 0.3, absentShare = 0.1;

        /** An onset the drums' spectra explain less of than this is unclear. */
        constexpr double leastExplained = 0.5;

        /** Drums more alike than this cannot be told apart. */
        constexpr double mostAlike = 0.95;

        /** A drum in a loop is timed where its part reaches this share of its peak: higher than in a
            stem, as the part keeps a little of a louder drum that starts just before. */
        constexpr float attackShareOfPeak = 0.25f;

        /** How long a stretch after each onset its spectrum is taken over. */
        constexpr double spectrumMs = 80.0;

        /** The bands up to 120 Hz are the low drum's own; up to 500 Hz, the high drum has nothing. */
        constexpr size_t lastLowBand = 1, lastMiddleBand = 3;

        struct Onset
        {
            size_t attack = 0;
            Bands features {};         // the energy each band gained at the onset, over the band's mean
            std::vector<double> parts; // each drum's, in its spectrum's units
            double explained = 0.0;    // the share of the features the parts explain
        };

        std::vector<DrumPart> partsFor (size_t numDrums)
        {
            if (numDrums == 2)
                return { DrumPart::low, DrumPart::high };

            return { DrumPart::low, DrumPart::middle, DrumPart::high };
        }

        /** The onsets that clear the noise floor, each with the energy its stretch gained over the
            stretch before, every band scaled to its mean over the onsets so that all count alike. */
        std::vector<Onset> onsetsOf (const AudioSignal& signal, double noiseFloorDb, const std::atomic<bool>* stop)
        {
            BandEnergies energies (spectrumMs, signal.sampleRate);
            std::vector<Onset> onsets;

            for (const auto attack : findAttacks (signal, 0.1f, stop))
            {
                if (peakDbAfter (signal.samples, signal.sampleRate, attack) < noiseFloorDb + clearanceAboveNoiseDb)
                    continue;

                const auto after = energies.at (signal.samples, (long long) attack);
                const auto before = energies.at (signal.samples, (long long) attack - (long long) energies.size());
                Onset onset;
                onset.attack = attack;

                for (size_t b = 0; b < numBands; ++b)
                    onset.features[b] = std::max (0.0, after[b] - before[b]);

                onsets.push_back (onset);
            }

            for (size_t b = 0; b < numBands && ! onsets.empty(); ++b)
            {
                auto mean = 0.0;

                for (const auto& onset : onsets)
                    mean += onset.features[b] / (double) onsets.size();

                for (auto& onset : onsets)
                    onset.features[b] /= std::max (mean, 1.0e-20);
            }

            return onsets;
        }

        /** The average shape of the shapes `selects` picks, or nothing when it picks fewer than three. */
        template <typename Select>
        std::optional<Bands> averageShape (const std::vector<Bands>& shapes, Select selects)
        {
            Bands sum {};
            auto count = 0;

            for (const auto& shape : shapes)
            {
                if (! selects (shape))
                    continue;

                for (size_t b = 0; b < numBands; ++b)
                    sum[b] += shape[b];

                ++count;
            }

            if (count < 3)
                return {};

            return unitSum (sum);
        }

        /** The shape of what each onset keeps once the high drum's part is taken out, or nothing
            where that is little of it. */
        std::vector<Bands> withoutTheHighDrum (const std::vector<Onset>& onsets, const Bands& high)
        {
            std::vector<Bands> shapes;

            for (const auto& onset : onsets)
            {
                auto residual = 0.0;
                const auto part = nonNegativeParts ({ high }, onset.features, residual).front();
                Bands rest {};

                for (size_t b = 0; b < numBands; ++b)
                    rest[b] = std::max (0.0, onset.features[b] - part * high[b]);

                const auto kept = std::accumulate (rest.begin(), rest.end(), 0.0);
                const auto all = std::accumulate (onset.features.begin(), onset.features.end(), 0.0);
                shapes.push_back (kept > 0.3 * all ? unitSum (rest) : Bands {});
            }

            return shapes;
        }

        /** Each drum's spectrum, learned from the onsets where it is heard most clearly: the high
            drum from onsets with hardly anything below 500 Hz; then, with its part taken out of
            every onset, the low drum from what is mostly below 120 Hz and the middle one from what
            has hardly anything there. Nothing for a drum the loop never lets through clearly. */
        std::vector<std::optional<Bands>> learnSpectra (const std::vector<Onset>& onsets,
                                                        const std::vector<DrumPart>& parts)
        {
            std::vector<Bands> shapes;

            for (const auto& onset : onsets)
                shapes.push_back (unitSum (onset.features));

            std::vector<std::optional<Bands>> spectra (parts.size());
            const auto high = (size_t) (std::find (parts.begin(), parts.end(), DrumPart::high) - parts.begin());

            if (high < parts.size())
            {
                spectra[high] = averageShape (shapes,
                                              [] (const Bands& s) { return shareIn (s, 0, lastMiddleBand) < 0.05; });

                if (! spectra[high].has_value())
                    return spectra;

                shapes = withoutTheHighDrum (onsets, *spectra[high]);
            }

            for (size_t d = 0; d < parts.size(); ++d)
            {
                if (parts[d] == DrumPart::low)
                    spectra[d] = averageShape (shapes,
                                               [] (const Bands& s) { return shareIn (s, 0, lastLowBand) > 0.4; });
                else if (parts[d] == DrumPart::middle)
                    spectra[d] = averageShape (shapes,
                                               [] (const Bands& s) {
                                                   return shareIn (s, 0, lastLowBand) < 0.05
                                                       && shareIn (s, 0, numBands - 1) > 0.0;
                                               });
            }

            return spectra;
        }

        /** Why the drums' spectra cannot tell them apart, or an empty string. */
        std::string whyTheDrumsCannotBeToldApart (const std::vector<std::optional<Bands>>& spectra,
                                                  const std::vector<DrumPart>& parts, const std::vector<int>& notes,
                                                  const std::string& name)
        {
            for (size_t d = 0; d < spectra.size(); ++d)
            {
                if (! spectra[d].has_value())
                    return "the drums of " + name + " cannot be told apart: hardly any onset sounds like a "
                        + nameOf (parts[d]) + " drum (note " + std::to_string (notes[d]) + ")";

                for (size_t other = 0; other < d; ++other)
                    if (likeness (*spectra[d], *spectra[other]) > mostAlike)
                        return "the drums of " + name + " cannot be told apart: notes " + std::to_string (notes[other])
                            + " and " + std::to_string (notes[d]) + " sound alike";
            }

            return {};
        }

        void fitParts (std::vector<Onset>& onsets, const std::vector<Bands>& spectra)
        {
            for (auto& onset : onsets)
            {
                auto residual = 0.0, total = 0.0;
                onset.parts = nonNegativeParts (spectra, onset.features, residual);

                for (const auto v : onset.features)
                    total += v * v;

                onset.explained = total > 0.0 ? 1.0 - residual / total : 0.0;
            }
        }

        double shareInOwnBands (const Onset& onset, const std::vector<Bands>& spectra, size_t drum)
        {
            auto own = 0.0, all = 0.0;

            for (size_t b = 0; b < numBands; ++b)
            {
                const auto weight = spectra[drum][b];
                own += weight * onset.parts[drum] * spectra[drum][b];
                all += weight * onset.features[b];
            }

            return all > 0.0 ? own / all : 0.0;
        }
    }

    std::optional<AudioSource> loopOf (const AudioSignal& signal, const std::vector<int>& notes, std::string& error,
                                       const std::atomic<bool>* stop)
    {
        if (! (signal.sampleRate > 0.0))
        {
            error = signal.path + " does not state its sample rate";
            return {};
        }

        if (notes.size() < 2 || notes.size() > 3)
        {
            error = "--drums names two or three notes: the low drum, the middle one and the high one";
            return {};
        }

        AudioSource loop;
        loop.name = signal.name;
        loop.path = signal.path;
        loop.notes = notes;
        loop.seconds = (double) signal.samples.size() / signal.sampleRate;
        loop.noiseFloorDb = noiseFloorDb (signal);

        auto onsets = onsetsOf (signal, loop.noiseFloorDb, stop);
        loop.onsets = (int) onsets.size();

        if (onsets.empty())
        {
            error = "no onsets found in " + signal.path;
            return {};
        }

        const auto parts = partsFor (notes.size());
        const auto learned = learnSpectra (onsets, parts);

        if (error = whyTheDrumsCannotBeToldApart (learned, parts, notes, signal.name); ! error.empty())
            return {};

        std::vector<Bands> spectra;
        std::vector<std::vector<float>> partSignals;

        for (size_t d = 0; d < parts.size(); ++d)
        {
            spectra.push_back (*learned[d]);
            partSignals.push_back (partOf (signal.samples, signal.sampleRate, parts[d]));
        }

        fitParts (onsets, spectra);

        std::vector<size_t> notBefore (spectra.size(), 0);
        const auto reach = (size_t) std::lround (0.005 * signal.sampleRate);

        for (const auto& onset : onsets)
        {
            std::vector<double> shares;

            for (size_t d = 0; d < spectra.size(); ++d)
                shares.push_back (shareInOwnBands (onset, spectra, d));

            for (size_t d = 0; d < spectra.size(); ++d)
            {
                if (shares[d] < absentShare)
                    continue;

                // The onset is the first drum's; another may begin some milliseconds later.
                AudioHit hit;
                hit.note = notes[d];
                hit.heardAs = shares[d] >= presentShare && onset.explained >= leastExplained ? HeardAs::hit
                                                                                             : HeardAs::unclear;
                const auto from = std::max (notBefore[d], onset.attack - std::min (onset.attack, reach));
                hit.sample = attackWithin (partSignals[d], from, onset.attack + 8 * reach, signal.sampleRate,
                                           attackShareOfPeak);
                hit.seconds = (double) hit.sample / signal.sampleRate;
                hit.levelDb = peakDbAfter (partSignals[d], signal.sampleRate, hit.sample);
                loop.hits.push_back (hit);
                notBefore[d] = hit.sample + 2 * reach;
            }
        }

        std::stable_sort (loop.hits.begin(), loop.hits.end(),
                          [] (const AudioHit& a, const AudioHit& b) { return a.sample < b.sample; });
        return loop;
    }
}
