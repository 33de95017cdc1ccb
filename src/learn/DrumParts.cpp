#include "DrumParts.h"
#include "BandFilter.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace halvestra::learn
{
    namespace
    {
        constexpr std::array<DrumPart, 3> allParts { DrumPart::low, DrumPart::middle, DrumPart::high };

        double energyOf (const std::vector<float>& samples)
        {
            auto sum = 0.0;

            for (const auto s : samples)
                sum += (double) s * s;

            return sum;
        }

        /** A second of every ten: enough of a long stem to hear where it stands out, in a tenth of
            the time. A short one, whose drum may not play in its first second, is heard whole. */
        std::vector<std::vector<float>> stretchesOf (const AudioSignal& stem)
        {
            const auto second = (size_t) stem.sampleRate;
            std::vector<std::vector<float>> stretches;

            if (stem.samples.size() < 60 * second)
                return { stem.samples };

            for (size_t start = 0; start < stem.samples.size(); start += 10 * second)
                stretches.emplace_back (stem.samples.begin() + (long) start,
                                        stem.samples.begin() + (long) std::min (stem.samples.size(), start + second));

            return stretches;
        }
    }

    const char* nameOf (DrumPart part)
    {
        switch (part)
        {
            case DrumPart::low:
                return "low";
            case DrumPart::middle:
                return "middle";
            case DrumPart::high:
                return "high";
        }

        return "";
    }

    std::vector<float> partOf (const std::vector<float>& samples, double sampleRate, DrumPart part)
    {
        switch (part)
        {
            case DrumPart::low:
                return filteredWithoutDelay (samples, sampleRate, Band::lowPass, 150.0);
            case DrumPart::middle:
                return filteredWithoutDelay (samples, sampleRate, Band::bandPass, 500.0, 0.8);
            case DrumPart::high:
                return filteredWithoutDelay (samples, sampleRate, Band::highPass, 7000.0);
        }

        return samples;
    }

    std::vector<std::optional<DrumPart>> partsOfStems (const std::vector<AudioSignal>& stems)
    {
        if (stems.size() < 2)
            return std::vector<std::optional<DrumPart>> (stems.size());

        // Each stem's energy share in each part, then the part where its share most exceeds the others'.
        std::vector<std::array<double, 3>> shares;

        for (const auto& stem : stems)
        {
            std::array<double, 3> energies {};
            auto total = 0.0;

            for (const auto& stretch : stretchesOf (stem))
            {
                for (size_t p = 0; p < allParts.size(); ++p)
                {
                    const auto energy = energyOf (partOf (stretch, stem.sampleRate, allParts[p]));
                    energies[p] += energy;
                    total += energy;
                }
            }

            for (auto& e : energies)
                e = total > 0.0 ? e / total : 0.0;

            shares.push_back (energies);
        }

        // How far each stem's share in each part exceeds the others', in dB.
        std::vector<std::array<double, 3>> standing;

        for (size_t s = 0; s < stems.size(); ++s)
        {
            std::array<double, 3> dB {};

            for (size_t p = 0; p < allParts.size(); ++p)
            {
                auto others = 0.0;

                for (size_t o = 0; o < stems.size(); ++o)
                    others += o == s ? 0.0 : shares[o][p] / (double) (stems.size() - 1);

                dB[p] = 10.0 * std::log10 (std::max (shares[s][p], 1.0e-12) / std::max (others, 1.0e-12));
            }

            standing.push_back (dB);
        }

        std::vector<std::optional<DrumPart>> result;

        // As many stems as parts or fewer each take a part of their own (a snare with a deep body
        // stands out less below 150 Hz than the kick does), the way all of them stand out most.
        if (stems.size() <= allParts.size())
        {
            std::array<size_t, 3> order { 0, 1, 2 }, best = order;
            auto bestSum = -1.0e300;

            do
            {
                auto sum = 0.0;

                for (size_t s = 0; s < stems.size(); ++s)
                    sum += standing[s][order[s]];

                if (sum > bestSum)
                {
                    bestSum = sum;
                    best = order;
                }
            } while (std::next_permutation (order.begin(), order.end()));

            for (size_t s = 0; s < stems.size(); ++s)
                result.push_back (allParts[best[s]]);

            return result;
        }

        for (const auto& dB : standing)
            result.push_back (allParts[(size_t) (std::max_element (dB.begin(), dB.end()) - dB.begin())]);

        return result;
    }
}
