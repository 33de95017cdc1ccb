#include "TestSupport.h"
#include "learn/FeelFit.h"
#include "learn/GridPairing.h"
#include "model/DelayModel.h"
#include "plugin/MidiTakeFile.h"

#include <gtest/gtest.h>

#include <random>

using halvestra::learn::fitNoteFeel;
using halvestra::learn::fitTakeFeel;
using halvestra::learn::Hit;
using halvestra::test::breakpointCurve;

namespace
{
    /** Hits at the given velocities, each exactly where the settings put it. */
    std::vector<Hit> hitsPlayedWith (const GuiParams& settings, const std::vector<int>& velocities, int note = 38)
    {
        std::vector<Hit> hits;

        for (const auto velocity : velocities)
            hits.push_back ({ note, velocity, 0.0, (double) halvestra::breakpointDelayMs (velocity, settings), 0.0 });

        return hits;
    }
}

TEST (FeelFit, ReproducesEveryOffsetThatTheRulesCanMake)
{
    // Played at the breakpoints and between them.
    for (const auto& played :
         { breakpointCurve (0, 0, 100, 0, 127, 0), breakpointCurve (30, -12, 80, 0, 120, 15),
           breakpointCurve (60, 20, 100, 5, 127, 12), breakpointCurve (40, 150, 90, -150, 127, 150),
           breakpointCurve (0, 8, 64, -6, 100, 12) })
    {
        std::vector<int> velocities { 20, 34, 46, 72, 88, 96, 104, 110, 118, 122, 127 };

        // A learned curve is level beyond the softest hit: one from velocity 0 is played from 1.
        for (const auto breakpoint : { played.lowV, played.centerV, played.highV })
            velocities.push_back (std::max (1, breakpoint));

        // Each velocity twice: fewer than 16 hits learn no more than a constant.
        auto hits = hitsPlayedWith (played, velocities);
        hits.insert (hits.end(), hits.begin(), hits.end());
        const auto feel = fitNoteFeel (38, hits);

        for (const auto& hit : hits)
            EXPECT_EQ (halvestra::breakpointDelayMs (hit.velocity, feel.settings), (int) hit.offsetMs)
                << "velocity " << hit.velocity << " of a curve " << played.lowD << "/" << played.centerD << "/"
                << played.highD;

        EXPECT_EQ (feel.rmsAfterMs, 0.0);
        EXPECT_EQ (feel.settings.minMs, 0);
        EXPECT_EQ (feel.settings.maxMs, 0);
        EXPECT_EQ (feel.settings.delayGain, 100);
        EXPECT_EQ (feel.softestVelocity, played.lowV > 0 ? 20 : 1);
        EXPECT_EQ (feel.hardestVelocity, 127);
    }
}

TEST (FeelFit, SpreadAroundTheCurveBecomesASymmetricRandomRange)
{
    // Offsets drawn uniformly from -6 to 6 ms around a constant 10 ms, on a file whose ticks are 1 ms.
    std::mt19937 generator (7);
    std::uniform_int_distribution<int> draw (-6, 6);
    std::vector<Hit> hits;

    for (int i = 0; i < 2000; ++i)
        hits.push_back ({ 42, 20 + i % 100, 0.0, 10.0 + draw (generator), 1.0 });

    const auto feel = fitNoteFeel (42, hits);
    EXPECT_EQ (feel.settings.maxMs, 6);
    EXPECT_EQ (feel.settings.minMs, -6);
    EXPECT_NEAR (halvestra::breakpointDelayMs (70, feel.settings), 10, 1);

    // Far beyond the parameters' range, clamped to it.
    for (auto& hit : hits)
        hit.offsetMs = (hit.offsetMs - 10.0) * 100.0;

    const auto wide = fitNoteFeel (42, hits);
    EXPECT_EQ (wide.settings.maxMs, 150);
    EXPECT_EQ (wide.settings.minMs, -150);

    // Rounding to the file's ticks alone is not spread.
    std::uniform_real_distribution<double> withinATick (-1.3, 1.3);

    for (auto& hit : hits)
        hit = { 42, hit.velocity, 0.0, 10.0 + withinATick (generator), 2.6 };

    EXPECT_EQ (fitNoteFeel (42, hits).settings.maxMs, 0);
}

namespace
{
    /** A take of many bars: each hit at a random velocity, where a curve puts it, give or take
        Gaussian noise. */
    std::vector<Hit> noisyTake (const GuiParams& curve, double noiseMs, int bars, int hitsPerBar, unsigned seed)
    {
        std::mt19937 generator (seed);
        std::uniform_int_distribution<int> velocity (20, 127);
        std::normal_distribution<double> noise (0.0, noiseMs);
        std::vector<Hit> hits;

        for (int bar = 0; bar < bars; ++bar)
        {
            for (int i = 0; i < hitsPerBar; ++i)
            {
                const auto v = velocity (generator);
                hits.push_back ({ 38, v, 0.0, halvestra::breakpointDelayMs (v, curve) + noise (generator), 0.0, bar });
            }
        }

        return hits;
    }

    double meanSquareError (const std::vector<Hit>& hits, const GuiParams& settings)
    {
        auto sum = 0.0;

        for (const auto& hit : hits)
            sum += std::pow (hit.offsetMs - halvestra::breakpointDelayMs (hit.velocity, settings), 2.0);

        return sum / (double) hits.size();
    }
}

TEST (FeelFit, AVelocityFreeTakeLearnsAFlatCurveNearItsMean)
{
    // Offsets that do not depend on velocity: about 10 ms early, give or take 12.
    auto hits = noisyTake (breakpointCurve (0, -10, 100, -10, 127, -10), 12.0, 16, 16, 3);
    auto mean = 0.0;

    for (const auto& hit : hits)
        mean += hit.offsetMs / (double) hits.size();

    const auto feel = fitNoteFeel (38, hits);
    EXPECT_EQ (feel.shape, halvestra::learn::FeelShape::constant);

    for (int velocity = 1; velocity <= 127; ++velocity)
        EXPECT_NEAR (halvestra::breakpointDelayMs (velocity, feel.settings), mean, 2.0) << "velocity " << velocity;

    EXPECT_LT (feel.crossValidatedMs, feel.crossValidatedNoShiftMs);
}

TEST (FeelFit, AConstantShiftIsWeighedByItsOwnUncertainty)
{
    struct Case
    {
        int shiftMs;
        double scatterMs;
        int bars;
        double keptShare; // of the take's mean offset, at least
    };

    // Eight bars of a snare 9 ms early with a drummer's scatter, which the one-standard-error rule
    // on the cross-validated errors alone would often drop for no shift: learned, shrunk toward
    // zero by its uncertainty; four times as many bars keep nearly all of it; pure scatter around
    // zero learns no shift nearly always (its mean leaves its 95 % interval, or both halves lean
    // the same way clearly, about once in fifteen takes).
    const Case cases[] = { { -9, 14.0, 8, 0.1 }, { -9, 14.0, 32, 0.85 }, { 0, 8.0, 16, 0.0 }, { 0, 20.0, 8, 0.0 } };
    std::map<int, int> shiftsFromScatter;

    for (const auto& c : cases)
    {
        for (unsigned seed = 1; seed <= 20; ++seed)
        {
            const auto hits = noisyTake (breakpointCurve (0, c.shiftMs, 100, c.shiftMs, 127, c.shiftMs), c.scatterMs,
                                         c.bars, 6, seed);
            auto mean = 0.0;

            for (const auto& hit : hits)
                mean += hit.offsetMs / (double) hits.size();

            const auto feel = fitNoteFeel (38, hits);
            const auto learned = halvestra::breakpointDelayMs (64, feel.settings);

            if (c.shiftMs == 0)
            {
                shiftsFromScatter[c.bars] += feel.shape == halvestra::learn::FeelShape::noShift ? 0 : 1;
                continue;
            }

            EXPECT_EQ (feel.shape, halvestra::learn::FeelShape::constant) << "seed " << seed;
            EXPECT_LE (learned, std::round (c.keptShare * mean)) << "seed " << seed << ", mean " << mean;
            EXPECT_GE (learned, std::floor (mean)) << "seed " << seed << ", mean " << mean;
        }
    }

    for (const auto& [bars, shifts] : shiftsFromScatter)
        EXPECT_LE (shifts, 3) << bars << " bars, of 20 takes";
}

namespace
{
    /** A take that leans by `leanMs` through every bar: each bar drifts a little from it, each hit
        scatters around its bar. */
    std::vector<Hit> leaningTake (double leanMs, double barDriftMs, double scatterMs, int bars, unsigned seed)
    {
        std::mt19937 generator (seed);
        std::uniform_int_distribution<int> velocity (40, 110);
        std::normal_distribution<double> drift (0.0, barDriftMs), scatter (0.0, scatterMs);
        std::vector<Hit> hits;

        for (int bar = 0; bar < bars; ++bar)
        {
            const auto barLean = leanMs + drift (generator);

            for (int i = 0; i < 8; ++i)
                hits.push_back ({ 51, velocity (generator), 0.0, barLean + scatter (generator), 0.0, bar });
        }

        return hits;
    }

    double meanOffsetOf (const std::vector<Hit>& hits)
    {
        auto sum = 0.0;

        for (const auto& hit : hits)
            sum += hit.offsetMs;

        return sum / (double) hits.size();
    }
}

TEST (FeelFit, ALeanHeldThroughEveryBarIsLearnedInFull)
{
    struct Case
    {
        int leanMs;
        int bars;
    };

    // A ride 4 ms early over 16 bars and a kick 12 ms early over 8, held bar after bar with a
    // drummer's scatter (each bar drifting by 1.5 ms, each hit by 8): learned as their mean, not
    // shrunk toward none. The same scatter around zero learns no shift nearly always.
    const Case cases[] = { { -4, 16 }, { 4, 16 }, { -12, 8 }, { 0, 8 }, { 0, 16 } };
    std::map<int, int> shiftsFromScatter;

    for (const auto& c : cases)
    {
        for (unsigned seed = 1; seed <= 20; ++seed)
        {
            const auto hits = leaningTake ((double) c.leanMs, 1.5, 8.0, c.bars, seed);
            const auto mean = meanOffsetOf (hits);
            const auto feel = fitNoteFeel (51, hits);
            const auto learned = halvestra::breakpointDelayMs (64, feel.settings);
            const auto context = "lean " + std::to_string (c.leanMs) + " over " + std::to_string (c.bars)
                + " bars, seed " + std::to_string (seed) + ": mean " + std::to_string (mean) + ", learned "
                + std::to_string (learned);

            if (c.leanMs == 0)
            {
                shiftsFromScatter[c.bars] += feel.shape == halvestra::learn::FeelShape::noShift ? 0 : 1;
                EXPECT_LE (std::abs (learned), std::abs (mean) + 0.5) << context;
                continue;
            }

            EXPECT_EQ (feel.shape, halvestra::learn::FeelShape::constant) << context;
            EXPECT_NEAR (learned, mean, 0.75) << context;
        }
    }

    // A mean of pure scatter is indistinguishable from zero in all but about one take in fifteen,
    // and what such a take learns is no more than its mean.
    for (const auto& [bars, shifts] : shiftsFromScatter)
        EXPECT_LE (shifts, 3) << bars << " bars, of 20 takes";
}

TEST (FeelFit, LearnedOnHalfATakeItPredictsTheOtherHalfNoWorseThanAConstantShift)
{
    // A real curve, and a take that plays it with a drummer's scatter.
    const auto curve = breakpointCurve (30, -15, 80, 0, 120, 20);
    const auto hits = noisyTake (curve, 8.0, 32, 12, 5);
    const std::vector<Hit> firstHalf (hits.begin(), hits.begin() + (long) hits.size() / 2);
    const std::vector<Hit> secondHalf (hits.begin() + (long) hits.size() / 2, hits.end());

    const auto feel = fitNoteFeel (38, firstHalf);
    auto meanOfFirstHalf = 0.0;

    for (const auto& hit : firstHalf)
        meanOfFirstHalf += hit.offsetMs / (double) firstHalf.size();

    const GuiParams constantShift = breakpointCurve (0, juce::roundToInt (meanOfFirstHalf), 100,
                                                     juce::roundToInt (meanOfFirstHalf), 127,
                                                     juce::roundToInt (meanOfFirstHalf));
    EXPECT_LE (meanSquareError (secondHalf, feel.settings), meanSquareError (secondHalf, constantShift))
        << halvestra::learn::nameOf (feel.shape);
    EXPECT_NE (feel.shape, halvestra::learn::FeelShape::constant);
}

TEST (FeelFit, OneStrayHitSetsNoBreakpoint)
{
    // Hits from velocity 60 up, on time; one soft hit 60 ms late.
    auto hits = noisyTake ({}, 3.0, 12, 8, 9);

    for (auto& hit : hits)
        hit.velocity = std::max (60, hit.velocity);

    hits.push_back ({ 38, 25, 0.0, 60.0, 0.0, 3 });

    const auto feel = fitNoteFeel (38, hits);
    EXPECT_NEAR (halvestra::breakpointDelayMs (25, feel.settings), 0, 5) << halvestra::learn::nameOf (feel.shape);
    EXPECT_LE (feel.settings.maxMs, 5) << "the stray hit does not widen the random range";
}

TEST (FeelFit, OnlyNotesWithEnoughHitsAndOnlyThoseAskedForAreLearned)
{
    const auto settings = breakpointCurve (0, 5, 100, 5, 127, 5);
    auto hits = hitsPlayedWith (settings, std::vector<int> (8, 90), 36);

    for (const auto& hit : hitsPlayedWith (settings, std::vector<int> (7, 90), 38))
        hits.push_back (hit);

    for (const auto& hit : hitsPlayedWith (settings, std::vector<int> (9, 90), 42))
        hits.push_back (hit);

    const auto all = fitTakeFeel (hits, 8, {});
    ASSERT_EQ (all.learned.size(), 2u);
    EXPECT_EQ (all.learned[0].note, 36);
    EXPECT_EQ (all.learned[1].note, 42);
    EXPECT_EQ (all.tooFewHits, (std::map<int, int> { { 38, 7 } }));

    const auto some = fitTakeFeel (hits, 8, { 42, 50 });
    ASSERT_EQ (some.learned.size(), 1u);
    EXPECT_EQ (some.learned[0].note, 42);
    EXPECT_TRUE (some.tooFewHits.empty());

    // Hits left out count apart and not towards the hits to learn from.
    hits[0].leftOut = halvestra::learn::LeftOut::doubled;
    hits[1].leftOut = halvestra::learn::LeftOut::far;
    const auto withLeftOut = fitTakeFeel (hits, 8, {});
    EXPECT_EQ (withLeftOut.tooFewHits, (std::map<int, int> { { 36, 6 }, { 38, 7 } }));
    ASSERT_EQ (withLeftOut.learned.size(), 1u);
    EXPECT_EQ (withLeftOut.learned[0].doubled, 0);
}

namespace
{
    /** Hits between velocities 26 and 51, leaning early, and the harder the earlier (by `slopeMs`
        a velocity), give or take a drummer's scatter: what a short loop of soft playing holds. */
    std::vector<Hit> softLeaningHits (int count, int bars, double slopeMs, double scatterMs)
    {
        std::mt19937 generator (11);
        std::uniform_int_distribution<int> velocity (26, 51);
        std::normal_distribution<double> scatter (0.0, scatterMs);
        std::vector<Hit> hits;

        for (int i = 0; i < count; ++i)
        {
            const auto v = i == 0 ? 26 : i == 1 ? 51 : velocity (generator);
            hits.push_back ({ 38, v, 0.0, -28.0 - slopeMs * (v - 38) + scatter (generator), 0.0, i * bars / count });
        }

        return hits;
    }

    /** Whether a learned curve stays within what was played: level beyond the softest and the
        hardest hit, and within the played offsets widened by the random range at every velocity. */
    void expectWithinWhatWasPlayed (const halvestra::learn::NoteFeel& feel, const std::vector<Hit>& hits,
                                    const std::string& context)
    {
        const auto& s = feel.settings;
        const auto delayAt = [&s] (int velocity) { return halvestra::breakpointDelayMs (velocity, s); };
        EXPECT_EQ (delayAt (1), delayAt (feel.softestVelocity)) << context;
        EXPECT_EQ (delayAt (127), delayAt (feel.hardestVelocity)) << context;

        const auto [earliest, latest] = std::minmax_element (
            hits.begin(), hits.end(), [] (const Hit& a, const Hit& b) { return a.offsetMs < b.offsetMs; });

        for (int velocity = 1; velocity <= 127; ++velocity)
        {
            EXPECT_GE (delayAt (velocity), std::floor (earliest->offsetMs) + s.minMs) << context << ", " << velocity;
            EXPECT_LE (delayAt (velocity), std::ceil (latest->offsetMs) + s.maxMs) << context << ", " << velocity;
        }
    }
}

TEST (FeelFit, ALearnedCurveStaysWithinWhatWasPlayed)
{
    struct Case
    {
        int hits, bars;
        double slopeMs, scatterMs;
        bool constant; // too few hits for more
    };

    // A 2-bar loop of 8 to 15 hits whose lean changes a little with velocity against its scatter
    // learns a constant. A clear change with velocity is learned as a line or curve that stays
    // level beyond the velocities played instead of running on to 1 and 127.
    const Case cases[] = { { 8, 2, 0.4, 8.0, true },   { 12, 2, 0.4, 8.0, true },  { 15, 2, 0.4, 8.0, true },
                           { 8, 2, 2.0, 4.0, false },  { 15, 2, 2.0, 4.0, false }, { 16, 2, 2.0, 4.0, false },
                           { 40, 2, 2.0, 4.0, false }, { 64, 8, 2.0, 4.0, false } };

    for (const auto& c : cases)
    {
        const auto hits = softLeaningHits (c.hits, c.bars, c.slopeMs, c.scatterMs);
        const auto feel = fitNoteFeel (38, hits);
        const auto context = std::to_string (c.hits) + " hits: " + halvestra::learn::nameOf (feel.shape);

        if (c.constant)
        {
            EXPECT_EQ (feel.shape, halvestra::learn::FeelShape::constant) << context;
        }

        expectWithinWhatWasPlayed (feel, hits, context);
    }

    // Enough hits and bars learn the lean with velocity that they show.
    const auto many = softLeaningHits (64, 8, 2.0, 4.0);
    EXPECT_NE (fitNoteFeel (38, many).shape, halvestra::learn::FeelShape::constant);
}

TEST (FeelFit, PiecesOfRealTakesLearnCurvesWithinWhatWasPlayed)
{
    const juce::File folder (HALVESTRA_SHARED_TAKES);

    if (! folder.isDirectory())
        GTEST_SKIP() << "no real takes at " << folder.getFullPathName();

    auto learned = 0, lines = 0;

    for (const auto* name :
         { "train/drummer1/session1/1_funk_80_beat_4-4.mid", "train/drummer3/session1/1_rock_105_beat_4-4.mid",
           "train/drummer1/session2/90_funk-rock_92_beat_4-4.mid" })
    {
        juce::String error;
        const auto take = halvestra::readTake (folder.getChildFile (name), error);
        ASSERT_TRUE (take.has_value()) << name << ": " << error;
        const auto all = halvestra::learn::hitsAgainstGrid (*take, 0.25).hits;
        const auto lastBar =
            std::max_element (all.begin(), all.end(), [] (const Hit& a, const Hit& b) { return a.bar < b.bar; })->bar;

        for (const auto bars : { 2, 4 })
        {
            for (int first = 0; first + bars - 1 <= lastBar; first += bars)
            {
                std::vector<Hit> piece;

                for (const auto& hit : all)
                    if (hit.bar >= first && hit.bar < first + bars)
                        piece.push_back (hit);

                for (const auto& feel : fitTakeFeel (piece, 8, {}).learned)
                {
                    std::vector<Hit> played;

                    for (const auto& hit : piece)
                        if (hit.note == feel.note && hit.leftOut == halvestra::learn::LeftOut::no)
                            played.push_back (hit);

                    ++learned;
                    lines += feel.shape == halvestra::learn::FeelShape::line
                        || feel.shape == halvestra::learn::FeelShape::curve;
                    expectWithinWhatWasPlayed (feel, played,
                                               std::string (name) + ", " + std::to_string (bars) + " bars from "
                                                   + std::to_string (first) + ", note " + std::to_string (feel.note)
                                                   + ": " + halvestra::learn::nameOf (feel.shape));
                }
            }
        }
    }

    // Most pieces learn a few drums, and a few of them more than a constant.
    EXPECT_GT (learned, 120);
    EXPECT_GT (lines, 0);
}
