/*
 * Turns a take's note-ons into hits timed in seconds, and answers questions about its bars and
 * tempo. Each function that needs times builds a TempoMap without a fixed tempo, so the take's own
 * tempos count.
 */
#include "TakeHits.h"
#include "TempoMap.h"

#include <algorithm>
#include <cmath>

namespace halvestra::learn
{
    namespace
    {
        /** The beats of a bar from the take's first time signature. */
        double beatsPerBar (const MidiTake& take)
        {
            // Beats are quarter notes, as in TempoMap: 6/8 gives 6 * 4 / 8 = 3.
            if (take.beatsNumerator > 0 && take.beatsDenominator > 0)
                return take.beatsNumerator * 4.0 / take.beatsDenominator;

            return 4.0;
        }

        double ticksPerBar (const MidiTake& take, const TempoMap& map)
        {
            return map.ticksPerBeat() * beatsPerBar (take);
        }

        std::vector<Hit> noteOnsAt (const MidiTake& take, const TempoMap& map)
        {
            const auto barTicks = ticksPerBar (take, map);
            std::vector<Hit> hits;

            for (const auto& noteOn : take.noteOns)
            {
                const auto seconds = map.secondsAtTick (noteOn.tick);
                // The length of one tick in ms follows the tempo at the note: about 1.04 at 120
                // BPM with 480 ticks a beat.
                hits.push_back ({ noteOn.note, noteOn.velocity, seconds, 0.0,
                                  (map.secondsAtTick (noteOn.tick + 1.0) - seconds) * 1000.0,
                                  (int) std::floor (noteOn.tick / barTicks) });
            }

            // Stable, so that notes struck at the same time keep the take's order.
            std::stable_sort (hits.begin(), hits.end(),
                              [] (const Hit& a, const Hit& b) { return a.seconds < b.seconds; });
            return hits;
        }
    }

    int barAt (const MidiTake& take, double tick)
    {
        const TempoMap map (take, {});
        const auto sixteenth = map.ticksPerBeat() / 4.0;
        // In 4/4 with 480 ticks a beat, tick 1910 rounds to sixteenth 16, tick 1920, and so counts
        // in bar 1.
        return (int) std::floor (std::round (tick / sixteenth) * sixteenth / ticksPerBar (take, map));
    }

    std::vector<Hit> noteOnsOf (const MidiTake& take)
    {
        return noteOnsAt (take, TempoMap (take, {}));
    }

    bool haveSameTempoMap (const MidiTake& a, const MidiTake& b)
    {
        const TempoMap mapA (a, {}), mapB (b, {});

        // Every place either tempo changes, in beats, must have the same tempo in both.
        std::vector<double> beats { 0.0 };

        // Beats, not ticks, so that files of different resolutions can be compared.
        for (const auto* map : { &mapA, &mapB })
            for (const auto seconds : map->tempoChangeSeconds())
                beats.push_back (map->tickAtSeconds (seconds) / map->ticksPerBeat());

        // The added nanosecond steps past a change, lest rounding on the way from beats to seconds
        // read the tempo before it.
        const auto tempoAtBeat = [] (const TempoMap& map, double beat)
        { return map.tempoAtSeconds (map.secondsAtTick (beat * map.ticksPerBeat()) + 1.0e-9); };

        for (const auto beat : beats)
        {
            const auto tempoA = tempoAtBeat (mapA, beat), tempoB = tempoAtBeat (mapB, beat);

            // A tenth of a percent is let through: 120 against 120.1 BPM passes, 120 against 120.2
            // does not.
            if (std::abs (tempoA - tempoB) > 0.001 * tempoA)
                return false;
        }

        return true;
    }

    bool hasTempoEvent (const MidiTake& take)
    {
        return ! take.tempos.empty();
    }
}
