// Learning a feel from recordings: three 3-minute drum stems at 48 kHz, from reading their samples
// to the fitted settings.

#include "DrumRecordings.h"
#include "learn/AudioTake.h"
#include "learn/LearnSummary.h"
#include "learn/TakeMeasurement.h"
#include "model/DelayModel.h"

#include <benchmark/benchmark.h>

namespace drums = halvestra::test::drums;
namespace learn = halvestra::learn;

namespace
{
    constexpr double stemSeconds = 180.0, stemRate = 48000.0, bpm = 120.0;

    /** The stems as learning reads them, made once (the kit's samples taken as they are at 48 kHz). */
    const std::vector<learn::AudioSignal>& threeStems()
    {
        static const auto stems = []
        {
            auto kit = drums::loadKit();

            for (auto& [note, sample] : kit)
                sample.sampleRate = stemRate;

            GuiParams curve;
            curve.lowD = curve.centerD = curve.highD = 5;
            // A bar of four beats lasts 240 / bpm seconds, so 180 s at 120 BPM hold 90 bars; one
            // is taken off, leaving 89 and some room at the end of the stems.
            const auto bars = (int) (stemSeconds * bpm / 240.0) - 1;
            const auto played = drums::playGroove (
                { { drums::kick, curve }, { drums::snare, curve }, { drums::hat, curve } }, bpm, 0.5, bars, stemRate,
                1);
            std::vector<learn::AudioSignal> signals;

            for (auto& [note, samples] : drums::renderStems (kit, played, stemSeconds, 0.03, 3.0e-4, 2))
                signals.push_back ({ std::move (samples), stemRate, std::to_string (note) + ".wav", {} });

            return signals;
        }();

        return stems;
    }
}

// Each pass starts again from the raw signals, so hearing the stems, setting velocities, measuring
// and summarising all count towards the time.
static void BM_LearnFromThreeStems (benchmark::State& state)
{
    // The first call renders the stems, which must happen before the loop to stay out of the
    // measured time.
    const auto& signals = threeStems();
    const std::vector<int> notes { drums::kick, drums::snare, drums::hat };

    for (auto _ : state)
    {
        std::string error;
        auto stems = *learn::hearStems (signals, notes, error);

        for (auto& stem : stems)
            learn::setVelocities (stem, {});

        // Tempo and start repeat the values given to playGroove above; change them together, or
        // the hits are measured against another grid.
        learn::AudioTiming timing;
        timing.bpm = bpm;
        timing.startSeconds = 0.5;
        learn::MeasurementRequest request;
        request.takes.push_back (learn::takeOfRecordings (stems, timing));
        const auto measured = learn::measureTakes (request, error);
        const auto summary = learn::summarise (*measured, learn::defaultMinimumHits, {},
                                               learn::LearnSummary::OtherNotes::defaults);
        benchmark::DoNotOptimize (summary.feel.learned.size());
    }
}
// One pass is timed by the wall clock, with the iteration count fixed so that the library does not
// choose its own.
BENCHMARK (BM_LearnFromThreeStems)->Unit (benchmark::kSecond)->Iterations (1)->UseRealTime();
