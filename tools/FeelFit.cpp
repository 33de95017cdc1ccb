/*
 * Fits a curve of delay against velocity to the timing offsets of each note and expresses it in
 * the plug-in's whole-number settings. fitTakeFeel groups the hits by note and hands groups that
 * are large enough to fitNoteFeel, which tests four shapes on hits held back from the fit, picks
 * the simplest that does about as well as the best, and fits it again to all of the note's hits.
 * For lines and curves, sets of breakpoint velocities are tried: least squares gives their delays,
 * and the best few sets are then adjusted in whole milliseconds. What the chosen curve leaves
 * unexplained sets the random range.
 */
#include "FeelFit.h"
#include "model/DelayModel.h"
#include "model/ParamInfo.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>

namespace halvestra::host
{
    const char* nameOf (FeelShape shape)
    {
        switch (shape)
        {
            case FeelShape::noShift:
                return "none";
            case FeelShape::constant:
                return "constant";
            case FeelShape::line:
                return "line";
            case FeelShape::curve:
                return "curve";
        }

        // Reached only by a value outside the enumeration.
        return "";
    }

    namespace
    {
        // The least distance in velocity between neighbouring breakpoints, enforced by
        // hitsSupport.
        constexpr int minimumBreakpointSpacing = 8;

        /** Velocities of breakpoints, ascending: two for a line, three for a curve. */
        using Breakpoints = std::vector<int>;

        /** How much each breakpoint's delay counts at a velocity, in the rules' continuous form. */
        std::array<double, 3> weightsAt (int velocity, const Breakpoints& b)
        {
            // The weights add up to 1 and at most two of them are above zero. With breakpoints at
            // 20 and 100, velocity 40 lies a quarter of the way and gets 0.75 and 0.25.
            std::array<double, 3> w {};

            if (velocity <= b.front())
            {
                w[0] = 1.0;
                return w;
            }

            for (size_t i = 0; i + 1 < b.size(); ++i)
            {
                // Breakpoints rise strictly, so the division below has no zero divisor. A velocity
                // right on a breakpoint falls into the stretch that starts there, with t at 0.
                if (velocity < b[i + 1])
                {
                    const auto t = (double) (velocity - b[i]) / (double) (b[i + 1] - b[i]);
                    w[i] = 1.0 - t;
                    w[i + 1] = t;
                    return w;
                }
            }

            // At or above the last breakpoint the delay stays level, as it does below the first.
            w[b.size() - 1] = 1.0;
            return w;
        }

        /** The breakpoints' delays by least squares; a faint pull of each delay towards its
            neighbours lets one that no hit reaches follow them instead of staying undetermined. */
        std::array<double, 3> leastSquaresDelays (const std::vector<Hit>& hits, const Breakpoints& b)
        {
            const auto n = (int) b.size();
            // The normal equations of the fit: one row for each breakpoint, with the right-hand
            // side in column 3 whether there are two breakpoints or three.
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

            // Tiny beside the weight of a hit, so delays that the hits determine hardly move. It
            // matters for a breakpoint no hit reaches: with breakpoints 0, 64 and 127 and hits at
            // 64 only, the outer rows would be all zero and the elimination would divide by zero.
            // The pull gives both outer delays the middle one's value.
            constexpr double pull = 1.0e-6;

            // Adds the square of the difference between neighbouring delays, times the pull, to
            // the sum being minimised.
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

                // The right-hand side has to move with its row. With two breakpoints column 2 is
                // zero throughout and takes no part.
                for (int column = 0; column < 4; ++column)
                    std::swap (m[pivot][column], m[best][column]);

                // Clears the pivot's column above the pivot as well as below it, so the matrix
                // ends up diagonal and each delay is a single division, without back substitution.
                for (int row = 0; row < n; ++row)
                {
                    if (row == pivot)
                        continue;

                    // Worked out before the row changes, because the first step of the loop below
                    // overwrites m[row][pivot].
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

        // Rounds to the nearest millisecond and holds the result to the range of centerD, which is
        // used for the low and high delays too.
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
                // Measured against breakpointDelayMs and not against the continuous weights of
                // weightsAt, so that candidates are compared by the delays the settings really
                // give.
                const auto error = hit.offsetMs - breakpointDelayMs (hit.velocity, settings);
                sum += error * error;
            }

            return sum;
        }

        /** The record that gives these breakpoints these delays: a line stays level beyond its ends. */
        GuiParams settingsFor (const Breakpoints& b, const std::array<int, 3>& delays)
        {
            GuiParams settings;
            settings.lowV = b[0];
            settings.lowD = delays[0];
            settings.centerV = b[1];
            settings.centerD = delays[1];
            // A line uses the low and centre breakpoints only. Its high one goes to 127 with the
            // centre's delay: a line from 20 at -4 ms to 100 at 6 ms becomes low 20/-4, centre
            // 100/6, high 127/6.
            settings.highV = b.size() > 2 ? b[2] : 127;
            settings.highD = delays[b.size() > 2 ? 2 : 1];
            return settings;
        }

        // With all three delays equal the velocities of the breakpoints make no difference, so
        // they keep their defaults.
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
            // Works on a copy: moves one delay by a step within its range, then restores the ties
            // of the shape, so that a constant stays constant and a line stays level above its
            // centre.
            const auto apply = [shape] (GuiParams s, int32_t GuiParams::*delay, int step)
            {
                s.*delay = delayInRange (s.*delay + step);

                if (shape == FeelShape::constant)
                    s.lowD = s.centerD = s.highD = s.*delay;
                else if (shape == FeelShape::line)
                    s.highD = s.centerD;

                return s;
            };

            // Lists only the delays a shape may move freely: the centre for a constant, centre and
            // low for a line, all three for a curve. The others follow in `apply`.
            std::vector<int32_t GuiParams::*> delays { &GuiParams::centerD };

            if (shape != FeelShape::constant)
                delays.push_back (&GuiParams::lowD);

            if (shape == FeelShape::curve)
                delays.push_back (&GuiParams::highD);

            auto error = squaredError (hits, settings);

            // Repeats until a full round brings no gain. Only a strictly smaller error is accepted
            // and the delays are whole numbers in a limited range, so the search must end; on a
            // tie the earlier settings stay.
            for (auto improved = true; improved;)
            {
                improved = false;

                for (const auto delay : delays)
                {
                    for (const auto step : { -1, 1 })
                    {
                        // Starts from the latest settings, so once a step of -1 has been taken, +1
                        // leads back to the larger error and is refused. At the end of the range
                        // the step changes nothing and is refused too.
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
            the range played), and the ends of the scale. */
        std::vector<int> candidateVelocities (const std::vector<Hit>& hits)
        {
            // The set sorts the velocities and drops repeats, so the picking below goes by
            // distinct velocities and not by how often each was played.
            std::set<int> played;

            for (const auto& hit : hits)
                played.insert (hit.velocity);

            std::vector<int> all (played.begin(), played.end());
            std::vector<int> chosen;
            constexpr size_t most = 24;

            // Above 24 velocities, picks evenly by place in the sorted list, with the softest and
            // hardest included: 47 velocities give places 0, 2, 4 and so on up to 46. The limit
            // bounds the search in fitBreakpoints: 26 velocities with the two ends make at most
            // 2600 sets of three.
            for (size_t i = 0; i < std::min (most, all.size()); ++i)
                chosen.push_back (all[all.size() <= most ? i : i * (all.size() - 1) / (most - 1)]);

            chosen.push_back (0);
            chosen.push_back (127);
            std::sort (chosen.begin(), chosen.end());
            // The ends of the scale may have been played and be in the list already. Repeats have
            // to go, since two equal breakpoints would leave a stretch of no width; unique needs
            // the sorted order for this.
            chosen.erase (std::unique (chosen.begin(), chosen.end()), chosen.end());
            return chosen;
        }

        /** How many hits were played at each velocity or below. */
        class VelocityCounts
        {
        public:
            explicit VelocityCounts (const std::vector<Hit>& hits)
            {
                // Shifted up by one place, so that after the running sum entry v + 1 holds the
                // hits at v or below and entry 0 stays zero.
                for (const auto& hit : hits)
                    ++atOrBelow[(size_t) std::clamp (hit.velocity, 0, 127) + 1];

                for (size_t v = 1; v < atOrBelow.size(); ++v)
                    atOrBelow[v] += atOrBelow[v - 1];
            }

            // Both ends count: between (20, 40) is entry 41 less entry 20. A hit right on a
            // breakpoint therefore supports the stretches on both sides of it. Both arguments must
            // lie within 0 to 127.
            int between (int from, int to) const { return atOrBelow[(size_t) to + 1] - atOrBelow[(size_t) from]; }

        private:
            std::array<int, 129> atOrBelow {};
        };

        /** Whether the hits support every breakpoint on both sides: each stretch between two holds
            enough hits, and so do the level parts below the first and above the last (unless the
            breakpoint is an end of the scale); and breakpoints stand a few velocities apart. */
        bool hitsSupport (const Breakpoints& b, const VelocityCounts& counts, int enough)
        {
            for (size_t i = 0; i + 1 < b.size(); ++i)
                if (b[i + 1] - b[i] < minimumBreakpointSpacing || counts.between (b[i], b[i + 1]) < enough)
                    return false;

            // A breakpoint at 0 or 127 has no level part beyond it, so no hits are asked for
            // there.
            return (b.front() == 0 || counts.between (0, b.front()) >= enough)
                && (b.back() == 127 || counts.between (b.back(), 127) >= enough);
        }

        // A sixteenth of the hits, rounded up, but at least two: 20 hits ask for 2 in each
        // stretch, 100 hits for 7.
        int enoughHitsPerStretch (size_t numHits)
        {
            return std::max (2, (int) (numHits + 15) / 16);
        }

        /** The best shape of this many breakpoints the hits support, or nothing. */
        std::optional<GuiParams> fitBreakpoints (const std::vector<Hit>& hits, FeelShape shape)
        {
            const auto velocities = candidateVelocities (hits);
            const auto count = shape == FeelShape::line ? 2 : 3;
            const auto enough = enoughHitsPerStretch (hits.size());
            // Built once for all sets, so that the support test costs a few subtractions instead
            // of a pass over the hits.
            const VelocityCounts counts (hits);

            struct Candidate
            {
                GuiParams settings;
                double error;
            };

            std::vector<Candidate> candidates;

            // Turns one set of velocities into a candidate. Sets without enough support are
            // dropped before the costlier fit, and the error is taken after rounding, from the
            // settings as they would be stored.
            const auto consider = [&] (const Breakpoints& b)
            {
                if (! hitsSupport (b, counts, enough))
                    return;

                const auto ms = leastSquaresDelays (hits, b);
                const auto settings = settingsFor (
                    b, { delayInRange (ms[0]), delayInRange (ms[1]), delayInRange (count > 2 ? ms[2] : ms[1]) });
                candidates.push_back ({ settings, squaredError (hits, settings) });
            };

            // Each index starts after the one before it, so the sets come out in ascending order
            // and none is tried twice.
            for (size_t l = 0; l < velocities.size(); ++l)
                for (size_t c = l + 1; c < velocities.size(); ++c)
                {
                    if (count == 2)
                        consider ({ velocities[l], velocities[c] });
                    else
                        for (size_t h = c + 1; h < velocities.size(); ++h)
                            consider ({ velocities[l], velocities[c], velocities[h] });
                }

            // No set had enough hits: the shape is not available for this data, and the callers
            // fall back to others.
            if (candidates.empty())
                return {};

            const auto better = [] (const Candidate& a, const Candidate& b) { return a.error < b.error; };
            std::sort (candidates.begin(), candidates.end(), better);
            // Only the eight best go on, because each refinement passes over the hits many times.
            // More than one is kept since whole-millisecond steps can change the order of close
            // candidates.
            candidates.resize (std::min<size_t> (candidates.size(), 8));

            for (auto& candidate : candidates)
            {
                candidate.settings = refine (hits, candidate.settings, shape);
                candidate.error = squaredError (hits, candidate.settings);
            }

            return std::min_element (candidates.begin(), candidates.end(), better)->settings;
        }

        /** A shape fitted to hits, or nothing when the hits cannot support it. */
        std::optional<GuiParams> fitShape (const std::vector<Hit>& hits, FeelShape shape)
        {
            switch (shape)
            {
                case FeelShape::noShift:
                    // Untouched default settings stand for no shift, here and for the error
                    // "before" in fitNoteFeel.
                    return GuiParams {};
                case FeelShape::constant:
                {
                    auto sum = 0.0;

                    for (const auto& hit : hits)
                        sum += hit.offsetMs;

                    // The mean is the best constant in least squares, and refine then tries the
                    // whole milliseconds around it. There must be at least one hit, since the mean
                    // divides by their number.
                    return refine (hits, constantSettings (delayInRange (sum / (double) hits.size())), shape);
                }
                case FeelShape::line:
                case FeelShape::curve:
                    return fitBreakpoints (hits, shape);
            }

            return {};
        }

        // Ordered from simplest to most flexible, which chooseShape relies on. The places must
        // also match the enumerators' values, because fitNoteFeel uses a shape as an index here
        // and into the validation results.
        constexpr FeelShape shapes[] = { FeelShape::noShift, FeelShape::constant, FeelShape::line, FeelShape::curve };

        /** Which fold each hit belongs to: whole bars, taken in turn, when the take has three or
            more; otherwise single hits in turn. */
        std::vector<int> foldsOf (const std::vector<Hit>& hits, int& numFolds)
        {
            std::set<int> bars;

            for (const auto& hit : hits)
                bars.insert (hit.bar);

            std::vector<int> folds;

            // Whole bars are held back together, so that a hit is not predicted from its
            // neighbours in the same bar. Fewer than three bars would leave too little to fit to.
            if (bars.size() >= 3)
            {
                numFolds = std::min (5, (int) bars.size());
                const std::vector<int> barList (bars.begin(), bars.end());

                // Goes by a bar's place among the bars that have hits, so gaps in the numbering do
                // not matter: bars 3, 7, 8 and 20 get places 0 to 3 and, with four folds, one fold
                // each.
                for (const auto& hit : hits)
                    folds.push_back (
                        (int) (std::lower_bound (barList.begin(), barList.end(), hit.bar) - barList.begin())
                        % numFolds);
            }
            else
            {
                // A single hit gives a single fold, on which crossValidate tests nothing.
                numFolds = std::min (5, (int) hits.size());

                for (size_t i = 0; i < hits.size(); ++i)
                    folds.push_back ((int) i % numFolds);
            }

            return folds;
        }

        struct CrossValidation
        {
            // Infinity lets a shape that could not be tested lose to one that could, so
            // chooseShape may start from the first shape without asking whether it is available.
            double meanSquare = std::numeric_limits<double>::infinity();
            double standardError = 0.0;
            bool available = false;
        };

        /** Each shape's squared error on the hits of each fold, fitted to the other folds. */
        std::array<CrossValidation, 4> crossValidate (const std::vector<Hit>& hits)
        {
            auto numFolds = 0;
            const auto folds = foldsOf (hits, numFolds);
            std::array<std::vector<double>, 4> errors;
            std::array<bool, 4> available { true, true, true, true };

            // With one fold there would be no hits left to fit to, so nothing is tested and all
            // shapes stay unavailable.
            for (int fold = 0; fold < numFolds && numFolds > 1; ++fold)
            {
                std::vector<Hit> training, heldOut;

                for (size_t i = 0; i < hits.size(); ++i)
                    (folds[i] == fold ? heldOut : training).push_back (hits[i]);

                for (size_t s = 0; s < 4; ++s)
                {
                    // A shape that failed on one fold is not tried on the rest. Only shapes tested
                    // on all the hits are compared, as errors from different hits would not be
                    // comparable.
                    const auto settings = available[s] ? fitShape (training, shapes[s]) : std::nullopt;

                    if (! settings.has_value())
                    {
                        available[s] = false;
                        continue;
                    }

                    for (const auto& hit : heldOut)
                        errors[s].push_back (
                            std::pow (hit.offsetMs - breakpointDelayMs (hit.velocity, *settings), 2.0));
                }
            }

            std::array<CrossValidation, 4> result;

            for (size_t s = 0; s < 4; ++s)
            {
                if (! available[s] || errors[s].empty())
                    continue;

                const auto n = (double) errors[s].size();
                auto mean = 0.0, variance = 0.0;

                for (const auto e : errors[s])
                    mean += e / n;

                for (const auto e : errors[s])
                    variance += (e - mean) * (e - mean) / std::max (1.0, n - 1.0);

                // The second value is the standard error of the mean: a variance of 400 over 25
                // hits gives 4.
                result[s] = { mean, std::sqrt (variance / n), true };
            }

            return result;
        }

        /** The simplest shape whose error lies within one standard error of the best one's; a
            constant offset where too few hits leave any to test on. */
        FeelShape chooseShape (const std::array<CrossValidation, 4>& validation)
        {
            if (std::none_of (validation.begin(), validation.end(), [] (const auto& v) { return v.available; }))
                return FeelShape::constant;

            size_t best = 0;

            for (size_t s = 1; s < 4; ++s)
                if (validation[s].available && validation[s].meanSquare < validation[best].meanSquare)
                    best = s;

            // Goes from the simplest shape up and stops at the first that is good enough. With
            // errors of 30, 12, 11 and 10 and a standard error of 1.5 for the best, the limit is
            // 11.5, so the line at 11 is chosen over the curve at 10.
            for (size_t s = 0; s < 4; ++s)
                if (validation[s].available
                    && validation[s].meanSquare <= validation[best].meanSquare + validation[best].standardError)
                    return shapes[s];

            return shapes[best];
        }

        // Takes the nearest value without interpolating: a share of 0.25 of ten values is place
        // 2.25, so place 2. The values are a copy because they get sorted, and there must be at
        // least one.
        double percentile (std::vector<double> values, double share)
        {
            std::sort (values.begin(), values.end());
            return values[(size_t) std::llround (share * (double) (values.size() - 1))];
        }

        /** The mean square of what the curve leaves, with hits that stray far from the rest trimmed:
            beyond three spreads (by the interquartile range) from the median. */
        double trimmedMeanSquare (const std::vector<double>& residuals)
        {
            const auto median = percentile (residuals, 0.5);
            // For a normal distribution the interquartile range divided by 1.349 is the standard
            // deviation; unlike the usual formula it is hardly moved by a few stray hits.
            const auto spread = (percentile (residuals, 0.75) - percentile (residuals, 0.25)) / 1.349;
            auto sum = 0.0;
            auto count = 0;

            for (const auto r : residuals)
            {
                // A spread of zero means the middle half of the residuals is equal. Trimming would
                // then throw out each one that differs from the median, so nothing is trimmed.
                if (spread > 0.0 && std::abs (r - median) > 3.0 * spread)
                    continue;

                // Squared about zero and not about the median, because the random range is centred
                // on the curve's own delay.
                sum += r * r;
                ++count;
            }

            return count > 0 ? sum / count : 0.0;
        }

        /** The half-width a of a uniform range of whole milliseconds from -a to a (whose variance is
            a (a + 1) / 3) with the variance nearest the one given. */
        int uniformHalfWidthFor (double variance)
        {
            const auto varianceOf = [] (int a) { return (double) a * (a + 1) / 3.0; };
            // Solves a (a + 1) / 3 = variance for a and compares the whole numbers on either side.
            // A variance of 5 gives about 3.4: 3 has a variance of 4 and 4 has 6.67, so 3 is
            // taken.
            const auto below = (int) std::floor ((std::sqrt (1.0 + 12.0 * variance) - 1.0) / 2.0);
            return std::abs (varianceOf (below) - variance) <= std::abs (varianceOf (below + 1) - variance) ? below
                                                                                                            : below + 1;
        }

        // Needs the fitted delays in feel.settings already, since it works on what they leave
        // over.
        void setRandomRange (NoteFeel& feel, const std::vector<Hit>& hits)
        {
            std::vector<double> residuals;

            for (const auto& hit : hits)
                residuals.push_back (hit.offsetMs - breakpointDelayMs (hit.velocity, feel.settings));

            // What the file's resolution adds (a hit rounded to its tick) is no part of the drummer's spread.
            auto resolutionVariance = 0.0;

            // Rounding to steps of width t adds a variance of t * t / 12: ticks of 3 ms add 0.75.
            // It is averaged over the hits because each carries its own tick length.
            for (const auto& hit : hits)
                resolutionVariance += hit.tickMs * hit.tickMs / 12.0 / (double) hits.size();

            // The resolution can account for more than all that is left, and a negative variance
            // would have no width; zero gives a range of zero.
            const auto variance = std::max (0.0, trimmedMeanSquare (residuals) - resolutionVariance);
            const auto& range = paramInfoFor (&GuiParams::maxMs);
            const auto spread = std::min (uniformHalfWidthFor (variance), range.max);
            feel.settings.maxMs = spread;
            // The range mirrors maxMs, with each end held to the limits of that parameter.
            feel.settings.minMs = std::max (-spread, range.min);
        }
    }

    // Needs at least one hit, because the softest and hardest are read and the averages divide by
    // the count; fitTakeFeel passes no empty groups.
    NoteFeel fitNoteFeel (int note, const std::vector<Hit>& hits)
    {
        NoteFeel feel;
        feel.note = note;
        feel.hits = (int) hits.size();

        const auto [softest, hardest] = std::minmax_element (
            hits.begin(), hits.end(), [] (const Hit& a, const Hit& b) { return a.velocity < b.velocity; });
        feel.softestVelocity = softest->velocity;
        feel.hardestVelocity = hardest->velocity;

        const auto validation = crossValidate (hits);
        feel.shape = chooseShape (validation);

        // The whole take supports at least what each fold did; should it not, a simpler shape serves.
        auto settings = fitShape (hits, feel.shape);

        // Steps down one shape at a time. It ends with a value at the latest at noShift, which
        // needs no support from the hits.
        for (auto s = (int) feel.shape; ! settings.has_value() && s > 0;)
        {
            feel.shape = shapes[--s];
            settings = fitShape (hits, feel.shape);
        }

        feel.settings = *settings;

        const auto rms = [&hits] (double sumOfSquares) { return std::sqrt (sumOfSquares / (double) hits.size()); };
        // Both figures are taken on the very hits the curve was fitted to, so they flatter it; the
        // cross-validated ones below come from hits held back.
        feel.rmsBeforeMs = rms (squaredError (hits, GuiParams {}));
        feel.rmsAfterMs = rms (squaredError (hits, feel.settings));

        const auto crossValidatedMs = [&] (FeelShape shape)
        {
            const auto& v = validation[(size_t) shape];
            // Without a validation result, as for a single hit, the error of the fit itself stands
            // in.
            return v.available ? std::sqrt (v.meanSquare) : feel.rmsAfterMs;
        };

        feel.crossValidatedMs = crossValidatedMs (feel.shape);
        feel.crossValidatedNoShiftMs = crossValidatedMs (FeelShape::noShift);
        feel.crossValidatedConstantMs = crossValidatedMs (FeelShape::constant);

        // Comes after the settings are assigned, as it reads the delays and fills in only minMs
        // and maxMs.
        setRandomRange (feel, hits);
        return feel;
    }

    TakeFeel fitTakeFeel (const std::vector<Hit>& hits, int minimumHits, const std::set<int>& onlyNotes)
    {
        // Ordered by note, so the learned notes come out in ascending order.
        std::map<int, std::vector<Hit>> keptByNote;
        std::map<int, std::pair<int, int>> leftOutByNote;

        for (const auto& hit : hits)
        {
            // An empty set of notes means that all are wanted.
            if (! onlyNotes.empty() && onlyNotes.count (hit.note) == 0)
                continue;

            // Makes the note's entry even if this hit is left out, so a note with nothing but
            // left-out hits still shows up in tooFewHits, with a count of 0.
            auto& kept = keptByNote[hit.note];

            // Of the pair, `first` counts doubled hits and `second` those left out for any other
            // reason; they are reported with the note but take no part in its fit.
            if (hit.leftOut == LeftOut::no)
                kept.push_back (hit);
            else if (hit.leftOut == LeftOut::doubled)
                ++leftOutByNote[hit.note].first;
            else
                ++leftOutByNote[hit.note].second;
        }

        TakeFeel feel;

        for (const auto& [note, kept] : keptByNote)
        {
            // The test for an empty group covers a minimum of zero or less, since fitNoteFeel
            // cannot work without hits.
            if ((int) kept.size() < minimumHits || kept.empty())
            {
                feel.tooFewHits[note] = (int) kept.size();
                continue;
            }

            auto noteFeel = fitNoteFeel (note, kept);
            noteFeel.doubled = leftOutByNote[note].first;
            noteFeel.far = leftOutByNote[note].second;
            feel.learned.push_back (noteFeel);
        }

        return feel;
    }
}
