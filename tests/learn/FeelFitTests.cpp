#include "TestSupport.h"
#include "learn/FeelFit.h"
#include "model/DelayModel.h"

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

        for (const auto breakpoint : { played.lowV, played.centerV, played.highV })
            if (breakpoint > 0)
                velocities.push_back (breakpoint);

        const auto hits = hitsPlayedWith (played, velocities);
        const auto feel = fitNoteFeel (38, hits);

        for (const auto& hit : hits)
            EXPECT_EQ (halvestra::breakpointDelayMs (hit.velocity, feel.settings), (int) hit.offsetMs)
                << "velocity " << hit.velocity << " of a curve " << played.lowD << "/" << played.centerD << "/"
                << played.highD;

        EXPECT_EQ (feel.rmsAfterMs, 0.0);
        EXPECT_EQ (feel.settings.minMs, 0);
        EXPECT_EQ (feel.settings.maxMs, 0);
        EXPECT_EQ (feel.settings.delayGain, 100);
        EXPECT_EQ (feel.softestVelocity, 20);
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
    // zero learns no shift.
    const Case cases[] = { { -9, 14.0, 8, 0.1 }, { -9, 14.0, 32, 0.85 }, { 0, 8.0, 16, 0.0 }, { 0, 20.0, 8, 0.0 } };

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
                EXPECT_EQ (feel.shape, halvestra::learn::FeelShape::noShift) << "seed " << seed << ": " << learned;
                continue;
            }

            EXPECT_EQ (feel.shape, halvestra::learn::FeelShape::constant) << "seed " << seed;
            EXPECT_LE (learned, std::round (c.keptShare * mean)) << "seed " << seed << ", mean " << mean;
            EXPECT_GE (learned, std::floor (mean)) << "seed " << seed << ", mean " << mean;
        }
    }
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
