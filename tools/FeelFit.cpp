#include "FeelFit.h"
#include "model/DelayModel.h"
#include "model/ParamInfo.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <set>

namespace halvestra::host
{
    namespace
    {
        struct Breakpoints
        {
            int low, center, high;
        };

        /** How much each of lowD, centerD and highD counts at a velocity, in the rules' continuous form. */
        std::array<double, 3> weightsAt (int velocity, const Breakpoints& b)
        {
            if (velocity <= b.low)
                return { 1.0, 0.0, 0.0 };

            if (velocity < b.center)
            {
                const auto t = (double) (velocity - b.low) / (double) (b.center - b.low);
                return { 1.0 - t, t, 0.0 };
            }

            if (velocity < b.high)
            {
                const auto t = (double) (velocity - b.center) / (double) (b.high - b.center);
                return { 0.0, 1.0 - t, t };
            }

            return { 0.0, 0.0, 1.0 };
        }

        /** The three delays by least squares; a faint pull of each outer delay towards the centre's
            lets a delay that no hit reaches follow its neighbour instead of staying undetermined. */
        std::array<double, 3> leastSquaresDelays (const std::vector<Hit>& hits, const Breakpoints& b)
        {
            double m[3][4] {};

            for (const auto& hit : hits)
            {
                const auto w = weightsAt (hit.velocity, b);

                for (int row = 0; row < 3; ++row)
                {
                    for (int column = 0; column < 3; ++column)
                        m[row][column] += w[(size_t) row] * w[(size_t) column];

                    m[row][3] += w[(size_t) row] * hit.offsetMs;
                }
            }

            constexpr double pull = 1.0e-6;
            m[0][0] += pull;
            m[2][2] += pull;
            m[1][1] += 2.0 * pull;
            m[0][1] -= pull;
            m[1][0] -= pull;
            m[1][2] -= pull;
            m[2][1] -= pull;

            // Gaussian elimination with partial pivoting.
            for (int pivot = 0; pivot < 3; ++pivot)
            {
                auto best = pivot;

                for (int row = pivot + 1; row < 3; ++row)
                    if (std::abs (m[row][pivot]) > std::abs (m[best][pivot]))
                        best = row;

                for (int column = 0; column < 4; ++column)
                    std::swap (m[pivot][column], m[best][column]);

                for (int row = 0; row < 3; ++row)
                {
                    if (row == pivot)
                        continue;

                    const auto factor = m[row][pivot] / m[pivot][pivot];

                    for (int column = pivot; column < 4; ++column)
                        m[row][column] -= factor * m[pivot][column];
                }
            }

            return { m[0][3] / m[0][0], m[1][3] / m[1][1], m[2][3] / m[2][2] };
        }

        int delayInRange (double ms)
        {
            const auto& info = paramInfoFor (&GuiParams::centerD);
            return std::clamp ((int) std::lround (ms), info.min, info.max);
        }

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

        GuiParams settingsFor (const Breakpoints& b, std::array<int, 3> delays)
        {
            GuiParams settings;
            settings.lowV = b.low;
            settings.centerV = b.center;
            settings.highV = b.high;
            settings.lowD = delays[0];
            settings.centerD = delays[1];
            settings.highD = delays[2];
            return settings;
        }

        /** Whole delays near the least-squares ones that fit best through the integer rules. */
        GuiParams refine (const std::vector<Hit>& hits, GuiParams settings)
        {
            int32_t GuiParams::*const delays[] = { &GuiParams::lowD, &GuiParams::centerD, &GuiParams::highD };
            auto error = squaredError (hits, settings);

            for (auto improved = true; improved;)
            {
                improved = false;

                for (const auto delay : delays)
                {
                    for (const auto step : { -1, 1 })
                    {
                        auto candidate = settings;
                        candidate.*delay = delayInRange (candidate.*delay + step);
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
            the range played), and the ends of the scale. */
        std::vector<int> candidateVelocities (const std::set<int>& played)
        {
            std::vector<int> all (played.begin(), played.end());
            std::vector<int> chosen;
            constexpr size_t most = 24;

            for (size_t i = 0; i < std::min (most, all.size()); ++i)
                chosen.push_back (all[all.size() <= most ? i : i * (all.size() - 1) / (most - 1)]);

            chosen.push_back (0);
            chosen.push_back (127);
            std::sort (chosen.begin(), chosen.end());
            chosen.erase (std::unique (chosen.begin(), chosen.end()), chosen.end());
            return chosen;
        }

        /** The half-width a of a uniform range of whole milliseconds from -a to a (whose variance is
            a (a + 1) / 3) with the variance nearest the one given. */
        int uniformHalfWidthFor (double variance)
        {
            const auto varianceOf = [] (int a) { return (double) a * (a + 1) / 3.0; };
            const auto below = (int) std::floor ((std::sqrt (1.0 + 12.0 * variance) - 1.0) / 2.0);
            return std::abs (varianceOf (below) - variance) <= std::abs (varianceOf (below + 1) - variance) ? below
                                                                                                            : below + 1;
        }
    }

    NoteFeel fitNoteFeel (int note, const std::vector<Hit>& hits)
    {
        std::set<int> played;

        for (const auto& hit : hits)
            played.insert (hit.velocity);

        const auto velocities = candidateVelocities (played);

        struct Candidate
        {
            GuiParams settings;
            double error;
            int unplayed;
        };

        // Every choice of breakpoints, from the whole least-squares delays; the best few are then refined.
        std::vector<Candidate> candidates;

        for (size_t l = 0; l < velocities.size(); ++l)
        {
            for (size_t c = l + 1; c < velocities.size(); ++c)
            {
                for (size_t h = c + 1; h < velocities.size(); ++h)
                {
                    const Breakpoints b { velocities[l], velocities[c], velocities[h] };
                    const auto ms = leastSquaresDelays (hits, b);
                    const auto settings = settingsFor (
                        b, { delayInRange (ms[0]), delayInRange (ms[1]), delayInRange (ms[2]) });
                    const auto unplayed = (int) (played.count (b.low) == 0) + (int) (played.count (b.center) == 0)
                        + (int) (played.count (b.high) == 0);
                    candidates.push_back ({ settings, squaredError (hits, settings), unplayed });
                }
            }
        }

        const auto better = [] (const Candidate& a, const Candidate& b)
        {
            // Velocities the note was played at win a tie.
            if (std::abs (a.error - b.error) > 1.0e-9)
                return a.error < b.error;

            return a.unplayed < b.unplayed;
        };

        std::sort (candidates.begin(), candidates.end(), better);
        candidates.resize (std::min<size_t> (candidates.size(), 8));

        for (auto& candidate : candidates)
        {
            candidate.settings = refine (hits, candidate.settings);
            candidate.error = squaredError (hits, candidate.settings);
        }

        std::sort (candidates.begin(), candidates.end(), better);

        NoteFeel feel;
        feel.note = note;
        feel.hits = (int) hits.size();
        feel.softestVelocity = *played.begin();
        feel.hardestVelocity = *played.rbegin();
        feel.settings = candidates.front().settings;
        // Settings whose delays are all zero leave the offsets themselves.
        feel.rmsBeforeMs = std::sqrt (squaredError (hits, GuiParams {}) / (double) hits.size());
        feel.rmsAfterMs = std::sqrt (candidates.front().error / (double) hits.size());

        // What the file's resolution adds (a hit rounded to its tick) is no part of the drummer's spread.
        auto resolutionVariance = 0.0;

        for (const auto& hit : hits)
            resolutionVariance += hit.tickMs * hit.tickMs / 12.0;

        resolutionVariance /= (double) hits.size();

        const auto variance = std::max (0.0, feel.rmsAfterMs * feel.rmsAfterMs - resolutionVariance);
        const auto& range = paramInfoFor (&GuiParams::maxMs);
        const auto spread = std::min (uniformHalfWidthFor (variance), range.max);
        feel.settings.maxMs = spread;
        feel.settings.minMs = std::max (-spread, range.min);
        return feel;
    }

    TakeFeel fitTakeFeel (const std::vector<Hit>& hits, int minimumHits, const std::set<int>& onlyNotes)
    {
        std::map<int, std::vector<Hit>> byNote;

        for (const auto& hit : hits)
            if (onlyNotes.empty() || onlyNotes.count (hit.note) != 0)
                byNote[hit.note].push_back (hit);

        TakeFeel feel;

        for (const auto& [note, noteHits] : byNote)
        {
            if ((int) noteHits.size() >= minimumHits)
                feel.learned.push_back (fitNoteFeel (note, noteHits));
            else
                feel.tooFewHits[note] = (int) noteHits.size();
        }

        return feel;
    }
}
