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
        /** Hits of two stems closer than this may be one stroke heard twice (a faint one's attack
            is found less precisely than a loud one's). */
        constexpr double coincidenceMs = 30.0;

        /** Onsets further below a stem's typical loud hit are its drum's own ringing, not hits. */
        constexpr double quietestBelowTypicalDb = 32.0;

        double typicalLoudLevelDb (const AudioSource& source)
        {
            std::vector<double> levels;

            for (const auto& hit : source.hits)
                levels.push_back (hit.levelDb);

            return percentile (levels, 0.9);
        }

        /** How far below its stem's typical loud hit (the 90th percentile of its levels, which
            bleed, however often it comes, does not reach) and below the louder hit it coincides
            with a hit must lie to be bleed. */
        constexpr double bleedBelowTypicalDb = 16.0, bleedBelowLouderDb = 20.0;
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
            stem.hits.push_back ({ note, attack, (double) attack / signal.sampleRate,
                                   peakDbAfter (signal.samples, signal.sampleRate, attack) });

        const auto quietest = typicalLoudLevelDb (stem) - quietestBelowTypicalDb;
        stem.hits.erase (std::remove_if (stem.hits.begin(), stem.hits.end(),
                                         [quietest] (const AudioHit& hit) { return hit.levelDb < quietest; }),
                         stem.hits.end());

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

        leaveOutBleed (result);
        return result;
    }

    void leaveOutBleed (std::vector<AudioSource>& stems)
    {
        std::vector<double> typical;

        for (const auto& stem : stems)
            typical.push_back (typicalLoudLevelDb (stem));

        for (size_t s = 0; s < stems.size(); ++s)
        {
            for (auto& hit : stems[s].hits)
            {
                if (hit.levelDb > typical[s] - bleedBelowTypicalDb)
                    continue;

                for (size_t other = 0; other < stems.size() && hit.heardAs == HeardAs::hit; ++other)
                    if (other != s)
                        for (const auto& louder : stems[other].hits)
                            if (louder.levelDb - bleedBelowLouderDb >= hit.levelDb
                                && std::abs (louder.seconds - hit.seconds) * 1000.0 <= coincidenceMs)
                                hit.heardAs = HeardAs::bleed;
            }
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
