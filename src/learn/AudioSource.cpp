#include "AudioSource.h"
#include "AudioSignal.h"
#include "DrumParts.h"
#include "Onsets.h"
#include "Percentile.h"

#include <algorithm>
#include <cmath>
#include <future>
#include <map>

namespace halvestra::learn
{
    namespace
    {
        /** Onsets further below a stem's loudest hit are its drum's own ringing or what others leak
            into it, not hits: a drummer's ghost notes lie up to 30 dB below the loudest hit. */
        constexpr double quietestBelowLoudestDb = 31.0;

        double typicalLoudLevelDb (const AudioSource& source)
        {
            std::vector<double> levels;

            for (const auto& hit : source.hits)
                levels.push_back (hit.levelDb);

            return percentile (levels, 0.9);
        }

        /** Where another stem is at least this much louder in a stem's own part than the stem
            itself, only the other's drum plays: the stem holds its leak alone. */
        constexpr double leakAloneBelowDb = 10.0;

        /** A hit is bleed when its level in its stem's part lies no more than this above what the
            leak of another stem predicts. */
        constexpr double bleedAboveLeakDb = 3.0;

        /** Leaks are measured from at least this many hits. */
        constexpr size_t fewestLeakHits = 3;

        /** An onset this soon after a far louder hit of its own stem is that hit's drum ringing on. */
        constexpr double ringingMs = 60.0, ringingBelowDb = 20.0;

        void leaveOutRinging (std::vector<AudioHit>& hits)
        {
            std::vector<AudioHit> kept;

            for (const auto& hit : hits)
            {
                const auto rings = std::any_of (kept.begin(), kept.end(),
                                                [&hit] (const AudioHit& louder) {
                                                    return (hit.seconds - louder.seconds) * 1000.0 <= ringingMs
                                                        && louder.levelDb - ringingBelowDb >= hit.levelDb;
                                                });

                if (! rings)
                    kept.push_back (hit);
            }

            hits = std::move (kept);
        }

        /** A hit that may be another stem's bleed: far below its stem's typical loud hit (the 90th
            percentile of its levels, which bleed, however often it comes, does not reach), it
            coincides with a far louder hit of the other stem. */
        constexpr double bleedBelowTypicalDb = 16.0, bleedBelowLouderDb = 20.0, coincidenceMs = 30.0;

        bool coincidesWithFarLouder (const AudioHit& hit, double typicalDb, const AudioSource& other)
        {
            return hit.levelDb <= typicalDb - bleedBelowTypicalDb
                && std::any_of (other.hits.begin(), other.hits.end(),
                                [&hit] (const AudioHit& louder)
                                {
                                    return louder.levelDb - bleedBelowLouderDb >= hit.levelDb
                                        && std::abs (louder.seconds - hit.seconds) * 1000.0 <= coincidenceMs;
                                });
        }

        /** A recording's level in a part of the spectrum at a hit: the peak of its first 30 ms,
            heard through a stretch around it long enough for the filter to settle. */
        double partLevelDb (const AudioSignal& signal, DrumPart part, size_t at)
        {
            const auto ms = signal.sampleRate / 1000.0;
            const auto from = at - std::min (at, (size_t) (40.0 * ms));
            const auto to = std::min (signal.samples.size(), at + (size_t) (70.0 * ms));

            if (from >= to)
                return peakDbAfter ({}, signal.sampleRate, 0);

            const std::vector<float> stretch (signal.samples.begin() + (long) from, signal.samples.begin() + (long) to);
            return peakDbAfter (partOf (stretch, signal.sampleRate, part), signal.sampleRate, at - from);
        }

        /** The most hits a leak is measured from, spread over the recording. */
        constexpr size_t mostLeakHits = 64;

        /** How much quieter stem `s` holds stem `o`'s drum in `part` than `o`'s own stem does there:
            the median over `o`'s hits where `o`'s sound alone fills the part (it stands far above
            `s` there), or nothing where too few hits show it. */
        std::optional<double> leakGainDb (const std::vector<AudioSignal>& signals, const AudioSource& other, size_t s,
                                          size_t o, DrumPart part)
        {
            std::vector<double> gains;
            const auto step = std::max<size_t> (1, other.hits.size() / mostLeakHits);

            for (size_t i = 0; i < other.hits.size(); i += step)
            {
                const auto at = other.hits[i].sample;
                const auto gain = partLevelDb (signals[s], part, at) - partLevelDb (signals[o], part, at);

                if (gain < -leakAloneBelowDb)
                    gains.push_back (gain);
            }

            if (gains.size() < fewestLeakHits)
                return {};

            return percentile (gains, 0.5);
        }
    }

    std::optional<AudioSource> stemOf (const AudioSignal& signal, int note, std::optional<DrumPart> part,
                                       std::string& error, const std::atomic<bool>* stop)
    {
        if (! (signal.sampleRate > 0.0))
        {
            error = signal.path + " does not state its sample rate";
            return {};
        }

        AudioSource stem;
        stem.name = signal.name;
        stem.path = signal.path;
        stem.notes = { note };
        stem.seconds = (double) signal.samples.size() / signal.sampleRate;

        // Heard and timed where the drum stands out from the others' bleed; its level is the stem's own.
        const auto partSignal = part.has_value()
            ? std::optional<AudioSignal> (
                AudioSignal { partOf (signal.samples, signal.sampleRate, *part), signal.sampleRate, {}, {} })
            : std::nullopt;
        const auto& heard = partSignal.has_value() ? *partSignal : signal;

        stem.noiseFloorDb = noiseFloorDb (heard);
        // A part is timed well up its attack, where a little of another drum before it cannot reach,
        // and then moved as the whole signal says.
        const auto attacks = findAttacks (heard, part.has_value() ? 0.25f : 0.1f, stop);
        stem.onsets = (int) attacks.size();

        std::vector<size_t> heardAttacks;

        for (const auto attack : attacks)
            if (peakDbAfter (heard.samples, signal.sampleRate, attack) >= stem.noiseFloorDb + clearanceAboveNoiseDb)
                heardAttacks.push_back (attack);

        if (part.has_value())
            heardAttacks = timedOnWholeSignal (signal, heardAttacks, *part == DrumPart::low ? lowPartLagMs : partLagMs);

        for (const auto attack : heardAttacks)
            stem.hits.push_back ({ note,
                                   attack,
                                   (double) attack / signal.sampleRate,
                                   peakDbAfter (signal.samples, signal.sampleRate, attack),
                                   1,
                                   HeardAs::hit,
                                   {} });

        auto loudest = -1.0e9;

        for (const auto& hit : stem.hits)
            loudest = std::max (loudest, hit.levelDb);

        const auto quietest = loudest - quietestBelowLoudestDb;
        stem.hits.erase (std::remove_if (stem.hits.begin(), stem.hits.end(),
                                         [quietest] (const AudioHit& hit) { return hit.levelDb < quietest; }),
                         stem.hits.end());
        leaveOutRinging (stem.hits);
        stem.quiet = stem.onsets - (int) stem.hits.size();

        if (stem.hits.empty())
        {
            error = "no onsets found in " + signal.path;
            return {};
        }

        return stem;
    }

    std::optional<std::vector<AudioSource>> hearStems (const std::vector<AudioSignal>& stems,
                                                       const std::vector<int>& notes, std::string& error,
                                                       const std::atomic<bool>* stop)
    {
        const auto parts = partsOfStems (stems);
        std::vector<std::future<std::optional<AudioSource>>> heard;
        std::vector<std::string> errors (stems.size());

        for (size_t i = 0; i < stems.size(); ++i)
            heard.push_back (std::async (std::launch::async,
                                         [&, i] { return stemOf (stems[i], notes[i], parts[i], errors[i], stop); }));

        std::vector<AudioSource> result;

        for (size_t i = 0; i < stems.size(); ++i)
            if (auto stem = heard[i].get(); stem.has_value())
                result.push_back (std::move (*stem));

        for (const auto& why : errors)
        {
            if (! why.empty())
            {
                error = why;
                return {};
            }
        }

        leaveOutBleed (result, stems, parts);
        return result;
    }

    void leaveOutBleed (std::vector<AudioSource>& stems, const std::vector<AudioSignal>& signals,
                        const std::vector<std::optional<DrumPart>>& parts)
    {
        std::vector<double> typical;

        for (const auto& stem : stems)
            typical.push_back (typicalLoudLevelDb (stem));

        for (size_t s = 0; s < stems.size(); ++s)
        {
            if (! parts[s].has_value())
                continue;

            std::vector<bool> bleed (stems[s].hits.size(), false);

            for (size_t o = 0; o < stems.size(); ++o)
            {
                if (o == s)
                    continue;

                std::optional<std::optional<double>> gain; // measured once a hit needs it

                for (size_t h = 0; h < bleed.size(); ++h)
                {
                    const auto& hit = stems[s].hits[h];

                    if (bleed[h] || ! coincidesWithFarLouder (hit, typical[s], stems[o]))
                        continue;

                    if (! gain.has_value())
                        gain = leakGainDb (signals, stems[o], s, o, *parts[s]);

                    // In this stem's part, the other's stem leaks into this one as it is.
                    bleed[h] = ! gain->has_value()
                        || partLevelDb (signals[s], *parts[s], hit.sample)
                            <= partLevelDb (signals[o], *parts[s], hit.sample) + **gain + bleedAboveLeakDb;

                    if (bleed[h])
                        stems[s].hits[h].bleedOf = stems[o].name;
                }
            }

            for (size_t h = 0; h < bleed.size(); ++h)
                if (bleed[h])
                    stems[s].hits[h].heardAs = HeardAs::bleed;
        }
    }

    void setVelocities (AudioSource& source, std::optional<DecibelScale> fixed)
    {
        std::map<int, DecibelScale> scales;

        for (const auto note : source.notes)
        {
            if (fixed.has_value())
            {
                scales[note] = *fixed;
                continue;
            }

            auto low = 0.0, high = 0.0;
            auto any = false;

            for (const auto& hit : source.hits)
            {
                if (hit.note != note || hit.heardAs != HeardAs::hit)
                    continue;

                low = any ? std::min (low, hit.levelDb) : hit.levelDb;
                high = any ? std::max (high, hit.levelDb) : hit.levelDb;
                any = true;
            }

            scales[note] = { low, high };
        }

        for (auto& hit : source.hits)
        {
            const auto& scale = scales[hit.note];
            const auto span = scale.high - scale.low;
            const auto share = span > 1.0e-6 ? (hit.levelDb - scale.low) / span : 1.0;
            hit.velocity = std::clamp ((int) std::lround (1.0 + 126.0 * share), 1, 127);
        }
    }
}
