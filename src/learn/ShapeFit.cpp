#include "ShapeFit.h"
#include "RandomRange.h"
#include "model/DelayModel.h"
#include "model/ParamInfo.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <set>

namespace halvestra::learn
{
    double squaredError (const std::vector<Hit>& hits, const GuiParams& settings)
    {
        double sum = 0.0;

        for (const auto& hit : hits)
        {
            const auto error = hit.offsetMs - breakpointDelayMs (hit.velocity, settings);
            sum += error * error;
        }

        return sum;
    }

    namespace
    {
        constexpr int minimumBreakpointSpacing = 8;

        /** Velocities of breakpoints, ascending: two for a line, three for a curve. */
        using Breakpoints = std::vector<int>;

        /** How much each breakpoint's delay counts at a velocity, in the rules' continuous form. */
        std::array<double, 3> weightsAt (int velocity, const Breakpoints& b)
        {
            std::array<double, 3> w {};

            if (velocity <= b.front())
            {
                w[0] = 1.0;
                return w;
            }

            for (size_t i = 0; i + 1 < b.size(); ++i)
            {
                if (velocity < b[i + 1])
                {
                    const auto t = (double) (velocity - b[i]) / (double) (b[i + 1] - b[i]);
                    w[i] = 1.0 - t;
                    w[i + 1] = t;
                    return w;
                }
            }

            w[b.size() - 1] = 1.0;
            return w;
        }

        /** The breakpoints' delays by least squares; a faint pull of each delay towards its
            neighbours lets one that no hit reaches follow them instead of staying undetermined. */
        std::array<double, 3> leastSquaresDelays (const std::vector<Hit>& hits, const Breakpoints& b)
        {
            const auto n = (int) b.size();
            double m[3][4] {};

            for (const auto& hit : hits)
            {
                const auto w = weightsAt (hit.velocity, b);

                for (int row = 0; row < n; ++row)
                {
                    for (int column = 0; column < n; ++column)
                        m[row][column] += w[(size_t) row] * w[(size_t) column];

                    m[row][3] += w[(size_t) row] * hit.offsetMs;
                }
            }

            constexpr double pull = 1.0e-6;

            for (int i = 0; i + 1 < n; ++i)
            {
                m[i][i] += pull;
                m[i + 1][i + 1] += pull;
                m[i][i + 1] -= pull;
                m[i + 1][i] -= pull;
            }

            // Gaussian elimination with partial pivoting.
            for (int pivot = 0; pivot < n; ++pivot)
            {
                auto best = pivot;

                for (int row = pivot + 1; row < n; ++row)
                    if (std::abs (m[row][pivot]) > std::abs (m[best][pivot]))
                        best = row;

                for (int column = 0; column < 4; ++column)
                    std::swap (m[pivot][column], m[best][column]);

                for (int row = 0; row < n; ++row)
                {
                    if (row == pivot)
                        continue;

                    const auto factor = m[row][pivot] / m[pivot][pivot];

                    for (int column = pivot; column < 4; ++column)
                        m[row][column] -= factor * m[pivot][column];
                }
            }

            std::array<double, 3> delays {};

            for (int i = 0; i < n; ++i)
                delays[(size_t) i] = m[i][3] / m[i][i];

            return delays;
        }

        int delayInRange (double ms)
        {
            const auto& info = paramInfoFor (&GuiParams::centerD);
            return std::clamp ((int) std::lround (ms), info.min, info.max);
        }

        /** The record that gives these breakpoints these delays: a line stays level beyond its ends. */
        GuiParams settingsFor (const Breakpoints& b, const std::array<int, 3>& delays)
        {
            GuiParams settings;
            settings.lowV = b[0];
            settings.lowD = delays[0];
            settings.centerV = b[1];
            settings.centerD = delays[1];
            settings.highV = b.size() > 2 ? b[2] : 127;
            settings.highD = delays[b.size() > 2 ? 2 : 1];
            return settings;
        }

        GuiParams constantSettings (int delay)
        {
            GuiParams settings;
            settings.lowD = settings.centerD = settings.highD = delay;
            return settings;
        }

        /** Whole delays near the least-squares ones that fit best through the integer rules, with
            the delays the shape ties together moved together. */
        GuiParams refine (const std::vector<Hit>& hits, GuiParams settings, FeelShape shape)
        {
            const auto apply = [shape] (GuiParams s, int32_t GuiParams::*delay, int step)
            {
                s.*delay = delayInRange (s.*delay + step);

                if (shape == FeelShape::constant)
                    s.lowD = s.centerD = s.highD = s.*delay;
                else if (shape == FeelShape::line)
                    s.highD = s.centerD;

                return s;
            };

            std::vector<int32_t GuiParams::*> delays { &GuiParams::centerD };

            if (shape != FeelShape::constant)
                delays.push_back (&GuiParams::lowD);

            if (shape == FeelShape::curve)
                delays.push_back (&GuiParams::highD);

            auto error = squaredError (hits, settings);

            for (auto improved = true; improved;)
            {
                improved = false;

                for (const auto delay : delays)
                {
                    for (const auto step : { -1, 1 })
                    {
                        const auto candidate = apply (settings, delay, step);
                        const auto candidateError = squaredError (hits, candidate);

                        if (candidateError < error)
                        {
                            settings = candidate;
                            error = candidateError;
                            improved = true;
                        }
                    }
                }
            }

            return settings;
        }

        /** The velocities the breakpoints may take: those played (at most 24 of them, spread over
            the range played, the softest and the hardest among them), so that the curve stays level
            beyond what was played rather than running on to where no hit says anything. */
        std::vector<int> candidateVelocities (const std::vector<Hit>& hits)
        {
            std::set<int> played;

            for (const auto& hit : hits)
                played.insert (hit.velocity);

            std::vector<int> all (played.begin(), played.end());
            std::vector<int> chosen;
            constexpr size_t most = 24;

            for (size_t i = 0; i < std::min (most, all.size()); ++i)
                chosen.push_back (all[all.size() <= most ? i : i * (all.size() - 1) / (most - 1)]);

            chosen.erase (std::unique (chosen.begin(), chosen.end()), chosen.end());
            return chosen;
        }

        /** How many hits were played at each velocity or below. */
        class VelocityCounts
        {
        public:
            explicit VelocityCounts (const std::vector<Hit>& hits)
            {
                for (const auto& hit : hits)
                    ++atOrBelow[(size_t) std::clamp (hit.velocity, 0, 127) + 1];

                for (size_t v = 1; v < atOrBelow.size(); ++v)
                    atOrBelow[v] += atOrBelow[v - 1];

                const auto [softestHit, hardestHit] = std::minmax_element (
                    hits.begin(), hits.end(), [] (const Hit& a, const Hit& b) { return a.velocity < b.velocity; });
                softest = softestHit->velocity;
                hardest = hardestHit->velocity;
            }

            int between (int from, int to) const { return atOrBelow[(size_t) to + 1] - atOrBelow[(size_t) from]; }

            int softest = 0, hardest = 0;

        private:
            std::array<int, 129> atOrBelow {};
        };

        /** Whether the hits support every breakpoint on both sides: each stretch between two holds
            enough hits, and so do the level parts below the first and above the last (unless the
            breakpoint is the softest or the hardest velocity played); and breakpoints stand a few
            velocities apart. */
        bool hitsSupport (const Breakpoints& b, const VelocityCounts& counts, int enough)
        {
            for (size_t i = 0; i + 1 < b.size(); ++i)
                if (b[i + 1] - b[i] < minimumBreakpointSpacing || counts.between (b[i], b[i + 1]) < enough)
                    return false;

            return (b.front() == counts.softest || counts.between (0, b.front()) >= enough)
                && (b.back() == counts.hardest || counts.between (b.back(), 127) >= enough);
        }

        /** Whether every delay the settings give lies within the offsets played, widened by the
            random range that would go with them: a shape that claims more than that is none the hits
            can support. Between and beyond breakpoints the delays lie between the breakpoints' own. */
        bool staysWithinPlayed (const std::vector<Hit>& hits, const GuiParams& settings)
        {
            const auto played = std::minmax_element (
                hits.begin(), hits.end(), [] (const Hit& a, const Hit& b) { return a.offsetMs < b.offsetMs; });
            const auto earliest = played.first;
            const auto latest = played.second;
            const auto lowest = std::min ({ settings.lowD, settings.centerD, settings.highD });
            const auto highest = std::max ({ settings.lowD, settings.centerD, settings.highD });
            const auto within = [&] (int range) {
                return lowest >= std::floor (earliest->offsetMs) - range
                    && highest <= std::ceil (latest->offsetMs) + range;
            };

            // The random range takes a sort to find: only a curve beyond the offsets themselves needs it.
            return within (0) || within (randomHalfWidthFor (hits, settings));
        }

        int enoughHitsPerStretch (size_t numHits)
        {
            return std::max (2, (int) (numHits + 15) / 16);
        }

        /** The best shape of this many breakpoints the hits support, or nothing. */
        std::optional<GuiParams> fitBreakpoints (const std::vector<Hit>& hits, FeelShape shape,
                                                 const std::atomic<bool>* stop)
        {
            const auto velocities = candidateVelocities (hits);
            const auto count = shape == FeelShape::line ? 2 : 3;
            const auto enough = enoughHitsPerStretch (hits.size());
            const VelocityCounts counts (hits);

            struct Candidate
            {
                GuiParams settings;
                double error;
            };

            std::vector<Candidate> candidates;

            const auto consider = [&] (const Breakpoints& b)
            {
                if (! hitsSupport (b, counts, enough) || (stop != nullptr && stop->load (std::memory_order_relaxed)))
                    return;

                const auto ms = leastSquaresDelays (hits, b);
                const auto settings = settingsFor (
                    b, { delayInRange (ms[0]), delayInRange (ms[1]), delayInRange (count > 2 ? ms[2] : ms[1]) });
                candidates.push_back ({ settings, squaredError (hits, settings) });
            };

            for (size_t l = 0; l < velocities.size(); ++l)
                for (size_t c = l + 1; c < velocities.size(); ++c)
                {
                    if (count == 2)
                        consider ({ velocities[l], velocities[c] });
                    else
                        for (size_t h = c + 1; h < velocities.size(); ++h)
                            consider ({ velocities[l], velocities[c], velocities[h] });
                }

            if (candidates.empty())
                return {};

            const auto better = [] (const Candidate& a, const Candidate& b) { return a.error < b.error; };
            std::sort (candidates.begin(), candidates.end(), better);

            // The best few, refined, that stay within what was played (looking no further than a few dozen).
            std::vector<Candidate> refined;
            const auto lastExamined = candidates.begin() + (long) std::min<size_t> (candidates.size(), 48);

            for (auto candidate = candidates.begin(); candidate != lastExamined && refined.size() < 8; ++candidate)
            {
                const auto settings = refine (hits, candidate->settings, shape);

                if (staysWithinPlayed (hits, settings))
                    refined.push_back ({ settings, squaredError (hits, settings) });
            }

            if (refined.empty())
                return {};

            return std::min_element (refined.begin(), refined.end(), better)->settings;
        }
    }

    std::optional<GuiParams> fitShape (const std::vector<Hit>& hits, FeelShape shape, const std::atomic<bool>* stop)
    {
        switch (shape)
        {
            case FeelShape::noShift:
                return GuiParams {};
            case FeelShape::constant:
            {
                auto sum = 0.0;

                for (const auto& hit : hits)
                    sum += hit.offsetMs;

                return refine (hits, constantSettings (delayInRange (sum / (double) hits.size())), shape);
            }
            case FeelShape::line:
            case FeelShape::curve:
                return fitBreakpoints (hits, shape, stop);
        }

        return {};
    }
}
