#include "learn/GridFinder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace halvestra::learn;

namespace
{
    /** Where in a beat a drum is played, in beats, and how loud. */
    struct Stroke
    {
        double beat;
        int note;
        int velocity;
    };

    /** Sixteen bars of 4/4 at 120 BPM and 480 ticks a quarter, each stroke on every beat, every hit
        scattered by up to `scatterMs` as a drummer plays it. */
    MidiTake playEveryBeat (const std::vector<Stroke>& beat, double scatterMs = 8.0, unsigned seed = 3)
    {
        MidiTake take;
        take.tempos.push_back ({ 0.0, 0.5 });
        std::mt19937 generator (seed);
        std::uniform_real_distribution<double> scatter (-scatterMs, scatterMs);
        constexpr auto ticksPerMs = 480.0 / 500.0;

        for (int quarter = 0; quarter < 16 * 4; ++quarter)
            for (const auto& stroke : beat)
                take.noteOns.push_back ({ 480.0 * (quarter + stroke.beat) + scatter (generator) * ticksPerMs,
                                          stroke.note, stroke.velocity });

        return take;
    }

    /** Kick on the beat and snare a touch softer with it, under a hi-hat at these places. */
    std::vector<Stroke> withHats (const std::vector<double>& hatBeats)
    {
        std::vector<Stroke> beat { { 0.0, 36, 100 } };

        for (const auto at : hatBeats)
            beat.push_back ({ at, 42, at < 1.0e-9 ? 90 : 60 });

        return beat;
    }
}

TEST (GridFinder, FindsTheCoarsestGridThatHoldsTheHitsAsWellAsAny)
{
    struct Case
    {
        const char* name;
        std::vector<Stroke> beat;
        const char* grid; // empty: the take fits none
    };
    const Case cases[] = {
        { "straight eighths", withHats ({ 0.0, 0.5 }), "1/8" },
        { "quarters", withHats ({ 0.0 }), "1/8" },
        { "straight sixteenths", withHats ({ 0.0, 0.25, 0.5, 0.75 }), "1/16" },
        { "eighths with a kick on a sixteenth",
          []
          {
              auto b = withHats ({ 0.0, 0.5 });
              b.push_back ({ 0.75, 36, 80 });
              return b;
          }(),
          "1/16" },
        { "eighths with the snare's ghost notes between them",
          []
          {
              auto b = withHats ({ 0.0, 0.5 });
              b.push_back ({ 0.25, 38, 30 });
              b.push_back ({ 0.75, 38, 30 });
              return b;
          }(),
          "1/16" },
        { "eighths laid back a little", withHats ({ 0.0, 0.55 }), "1/8" },
        { "a triplet eighth feel", withHats ({ 0.0, 2.0 / 3.0 }), "1/8t" },
        { "every triplet eighth", withHats ({ 0.0, 1.0 / 3.0, 2.0 / 3.0 }), "1/8t" },
        { "sixteenths swung onto triplet lines", withHats ({ 0.0, 1.0 / 3.0, 0.5, 5.0 / 6.0 }), "1/16t" },
        { "sixteenth triplets", withHats ({ 0.0, 1.0 / 6.0, 1.0 / 3.0, 0.5, 2.0 / 3.0, 5.0 / 6.0 }), "1/16t" },
        { "quintuplets", withHats ({ 0.0, 0.2, 0.4, 0.6, 0.8 }), "" },
    };

    for (const auto& c : cases)
    {
        const auto found = findGrid (playEveryBeat (c.beat));
        EXPECT_EQ (found.fits, *c.grid != 0) << c.name << ": " << found.grid;

        if (found.fits)
        {
            EXPECT_EQ (found.grid, c.grid) << c.name;
        }

        ASSERT_EQ (found.candidates.size(), std::size (gridsToFind)) << c.name;
    }
}

TEST (GridFinder, ATakeOnNoGridFitsNone)
{
    // Hits anywhere: every candidate leaves many far from their lines.
    std::mt19937 generator (5);
    std::uniform_real_distribution<double> anywhere (0.0, 480.0 * 64);
    MidiTake take;
    take.tempos.push_back ({ 0.0, 0.5 });

    for (int i = 0; i < 400; ++i)
        take.noteOns.push_back ({ anywhere (generator), 42, 80 });

    const auto found = findGrid (take);
    EXPECT_FALSE (found.fits) << found.grid;

    for (const auto& hold : found.candidates)
        EXPECT_FALSE (hold.fits) << hold.grid;

    EXPECT_EQ (findGrid (MidiTake()).grid, "");
}

TEST (GridFinder, TellsHowNearEachCandidatesLinesLieToTheHits)
{
    // Swung sixteenths: the triplet grid's lines lie near every hit, straight sixteenths' a third
    // of a step (42 ms at 120 BPM) from the swung ones.
    const auto found = findGrid (playEveryBeat (withHats ({ 0.0, 1.0 / 3.0, 0.5, 5.0 / 6.0 }), 4.0));
    const auto& sixteenths = found.candidates[2];
    const auto& triplets = found.candidates[3];
    ASSERT_EQ (sixteenths.grid, "1/16");
    ASSERT_EQ (triplets.grid, "1/16t");
    EXPECT_LT (triplets.rmsMs, 3.0);
    EXPECT_NEAR (sixteenths.rmsMs, 42.0 * std::sqrt (2.0 / 5.0), 2.0);
    EXPECT_TRUE (triplets.fits);
}
