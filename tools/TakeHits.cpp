/*
 * Measures how far a take's note-ons lie from where they belong, either the lines of a grid or the
 * onsets of a reference file. Both ways read the notes through a TempoMap into hits sorted by
 * time, pair each note number separately and store an offset in milliseconds. Hits that stray too
 * far are marked first, then leaveOutDoubles() settles which of the remaining hits keeps a shared
 * line or counterpart. Marked hits stay in the result with their reason.
 */
#include "TakeHits.h"
#include "TempoMap.h"

#include <algorithm>
#include <cmath>

namespace halvestra::host
{
    namespace
    {
        struct Grid
        {
            const char* name;
            double beatsPerLine;
        };

        constexpr Grid grids[] = { { "1/4", 1.0 },    { "1/8", 0.5 },        { "1/16", 0.25 },
                                   { "1/32", 0.125 }, { "1/8t", 1.0 / 3.0 }, { "1/16t", 1.0 / 6.0 } };

        constexpr double pi = 3.14159265358979323846;
    }

    // Spaces around the name are ignored, but the rest must match exactly, case included: " 1/8t "
    // gives a third of a beat, "1/8T" gives nothing.
    std::optional<double> parseGrid (const juce::String& grid)
    {
        for (const auto& known : grids)
            if (grid.trim() == known.name)
                return known.beatsPerLine;

        return {};
    }

    juce::String gridNames()
    {
        juce::StringArray names;

        for (const auto& known : grids)
            names.add (known.name);

        return names.joinIntoString (", ", 0, names.size() - 1) + " or " + names[names.size() - 1];
    }

    namespace
    {
        /** The beats of a bar from the file's first time signature; four without one. */
        double beatsPerBar (const juce::MidiFile& file)
        {
            juce::MidiMessageSequence signatures;
            file.findAllTimeSigEvents (signatures);
            // Sorting makes event 0 the earliest signature, whichever track holds it.
            signatures.sort();

            if (signatures.getNumEvents() > 0)
            {
                int numerator = 4, denominator = 4;
                signatures.getEventPointer (0)->message.getTimeSignatureInfo (numerator, denominator);

                // Beats are quarter notes, so 6/8 gives 6 * 4 / 8 = 3 and 7/8 gives 3.5. A zero in
                // either number falls through to four.
                if (numerator > 0 && denominator > 0)
                    return numerator * 4.0 / denominator;
            }

            return 4.0;
        }

        std::vector<Hit> noteOnsAt (const juce::MidiFile& file, const TempoMap& map)
        {
            const auto ticksPerBar = map.ticksPerBeat() * beatsPerBar (file);
            std::vector<Hit> hits;

            for (int track = 0; track < file.getNumTracks(); ++track)
                for (const auto* holder : *file.getTrack (track))
                {
                    if (! holder->message.isNoteOn())
                        continue;

                    const auto tick = holder->message.getTimeStamp();
                    const auto seconds = map.secondsAtTick (tick);
                    // The tick's length is measured at the hit itself, as it varies with the
                    // tempo: at 120 bpm and 480 ticks a beat it is about 1.04 ms. Bars count from
                    // 0: with 1920 ticks a bar, tick 2000 is in bar 1.
                    hits.push_back ({ holder->message.getNoteNumber(), holder->message.getVelocity(), seconds, 0.0,
                                      (map.secondsAtTick (tick + 1.0) - seconds) * 1000.0,
                                      (int) std::floor (tick / ticksPerBar) });
                }

            // A stable sort keeps simultaneous notes in track order, so results do not vary
            // between runs.
            std::stable_sort (hits.begin(), hits.end(),
                              [] (const Hit& a, const Hit& b) { return a.seconds < b.seconds; });
            return hits;
        }

        /** Where a set of positions within a step centres, each taken modulo the step: the direction
            of their mean on a circle whose turn is one step, so that a drum whose hits lie close to
            half a step from a line on either side centres there. In steps, -0.5 to 0.5. */
        double circularCentre (const std::vector<double>& phases)
        {
            // Phases of 0.45 and -0.45 have a plain mean of 0, yet both lie near half a step. As
            // directions their sines cancel and their cosines add up to about -1.9, which gives
            // half a step.
            auto c = 0.0, s = 0.0;

            for (const auto phase : phases)
            {
                c += std::cos (2.0 * pi * phase);
                s += std::sin (2.0 * pi * phase);
            }

            // Directions that cancel out, such as 0 and 0.5, or an empty list have no centre, so 0
            // is returned.
            return std::abs (c) + std::abs (s) < 1.0e-9 ? 0.0 : std::atan2 (s, c) / (2.0 * pi);
        }

        // Picks an existing value by nearest rank, without interpolating: of 11 values, a share of
        // 0.9 takes index 9. The list is a copy, so sorting it leaves the caller's order alone.
        double percentile (std::vector<double> values, double share)
        {
            if (values.empty())
                return 0.0;

            std::sort (values.begin(), values.end());
            return values[(size_t) std::llround (share * (double) (values.size() - 1))];
        }

        /** Of the hits that share a line or counterpart, keeps the loudest (a flam's or a drag's main
            stroke, not its grace notes), and of equally loud ones the one nearest where it belongs. */
        template <typename KeyOf, typename DistanceOf>
        void leaveOutDoubles (std::vector<Hit>& hits, const std::vector<size_t>& indices, KeyOf keyOf,
                              DistanceOf distanceOf)
        {
            // Maps each line or counterpart to the index of the best hit found for it so far.
            std::map<int64_t, size_t> kept;

            for (const auto i : indices)
            {
                // Hits already marked as far do not compete, or a loud stray could push out a hit
                // that belongs there.
                if (hits[i].leftOut != LeftOut::no)
                    continue;

                const auto [existing, inserted] = kept.emplace (keyOf (i), i);

                if (inserted)
                    continue;

                const auto& other = hits[existing->second];
                // With velocities 40 and then 100 on one line, the second replaces the first. If
                // velocity and distance are both equal, the earlier hit stays.
                const auto isBetter = hits[i].velocity != other.velocity
                    ? hits[i].velocity > other.velocity
                    : distanceOf (i) < distanceOf (existing->second);

                if (isBetter)
                {
                    hits[existing->second].leftOut = LeftOut::doubled;
                    existing->second = i;
                }
                else
                {
                    hits[i].leftOut = LeftOut::doubled;
                }
            }
        }

        std::map<int, std::vector<size_t>> indicesByNote (const std::vector<Hit>& hits)
        {
            std::map<int, std::vector<size_t>> byNote;

            for (size_t i = 0; i < hits.size(); ++i)
                byNote[hits[i].note].push_back (i);

            return byNote;
        }
    }

    std::vector<Hit> noteOnsOf (const juce::MidiFile& file)
    {
        return noteOnsAt (file, TempoMap (file, {}));
    }

    GridPairing hitsAgainstGrid (const juce::MidiFile& take, double beatsPerLine)
    {
        const TempoMap map (take, {});
        const auto ticksPerLine = map.ticksPerBeat() * beatsPerLine;

        GridPairing pairing;
        pairing.hits = noteOnsAt (take, map);
        // Measured on the first step of the file, so a later tempo change is not reflected here.
        pairing.stepMs = (map.secondsAtTick (ticksPerLine) - map.secondsAtTick (0.0)) * 1000.0;
        auto& hits = pairing.hits;

        // Positions in steps of the grid: ticks are even however the tempo changes.
        std::vector<double> steps;

        for (const auto& hit : hits)
            steps.push_back (map.tickAtSeconds (hit.seconds) / ticksPerLine);

        std::vector<double> spreads;

        for (const auto& [note, indices] : indicesByNote (hits))
        {
            std::vector<double> phases;

            // The signed distance to the nearest line, in steps: a hit at 7.9 has phase -0.1.
            for (const auto i : indices)
                phases.push_back (steps[i] - std::round (steps[i]));

            const auto typical = circularCentre (phases);
            std::map<size_t, double> lineOf;

            for (const auto i : indices)
            {
                const auto line = std::round (steps[i] - typical);
                lineOf[i] = line;
                // The offset is from the line itself and so includes the typical offset, while the
                // far test below measures from the typical position.
                hits[i].offsetMs = (hits[i].seconds - map.secondsAtTick (line * ticksPerLine)) * 1000.0;

                if (std::abs (steps[i] - line - typical) > farShareOfStep)
                    hits[i].leftOut = LeftOut::far;
            }

            const auto fromTypical = [&] (size_t i) { return std::abs (steps[i] - lineOf[i] - typical); };
            leaveOutDoubles (
                hits, indices, [&] (size_t i) { return (int64_t) lineOf[i]; }, fromTypical);

            // Runs after both kinds of marking, so only kept hits count. With the typical offset
            // removed, a drum that is steadily late does not widen the spread.
            for (const auto i : indices)
                if (hits[i].leftOut == LeftOut::no)
                    spreads.push_back (steps[i] - lineOf[i] - typical);
        }

        // The width of the middle four fifths, so a few outliers hardly matter: from -0.05 to 0.07
        // is 0.12 of a step.
        pairing.spreadShareOfStep = percentile (spreads, 0.9) - percentile (spreads, 0.1);
        return pairing;
    }

    namespace
    {
        /** The typical step of a part: the median time between one onset and the next. */
        double typicalStepSeconds (const std::vector<Hit>& hits)
        {
            std::vector<double> gaps;

            // Gaps of a millisecond or less are notes struck together, which would otherwise pull
            // the median towards zero.
            for (size_t i = 1; i < hits.size(); ++i)
                if (hits[i].seconds - hits[i - 1].seconds > 0.001)
                    gaps.push_back (hits[i].seconds - hits[i - 1].seconds);

            return gaps.empty() ? 0.5 : percentile (gaps, 0.5);
        }

        // Needs ascending times and at least one of them, since the index of the last is size() -
        // 1. Exactly between two times, the earlier wins: 1.5 between 1.0 and 2.0 gives index 0.
        size_t nearestIndex (const std::vector<double>& times, double seconds)
        {
            const auto next = std::lower_bound (times.begin(), times.end(), seconds);

            if (next == times.end())
                return times.size() - 1;

            if (next != times.begin() && seconds - *std::prev (next) <= *next - seconds)
                return (size_t) (next - times.begin()) - 1;

            return (size_t) (next - times.begin());
        }

        /** How many of the take's hits lie within a window of a counterpart once the reference is shifted. */
        int countAligned (const std::vector<Hit>& take, const std::map<int, std::vector<double>>& onGrid,
                          double shiftSeconds, double windowSeconds)
        {
            auto count = 0;

            for (const auto& hit : take)
            {
                const auto found = onGrid.find (hit.note);

                if (found == onGrid.end())
                    continue;

                const auto& times = found->second;
                // Shifting the hit back for the search and the found time forward again has the
                // effect of moving the whole reference, without copying it.
                const auto nearest = times[nearestIndex (times, hit.seconds - shiftSeconds)] + shiftSeconds;
                count += std::abs (hit.seconds - nearest) <= windowSeconds ? 1 : 0;
            }

            return count;
        }

        /** A shift by whole or half steps that pairs half the take and clearly more than no shift
            does, or 0. */
        double clearlyBetterShift (const std::vector<Hit>& take, const std::map<int, std::vector<double>>& onGrid,
                                   double stepSeconds)
        {
            const auto window = farShareOfStep * stepSeconds;
            const auto unshifted = countAligned (take, onGrid, 0.0, window);
            auto bestShift = 0.0;
            auto bestCount = unshifted;

            // A positive shift means the take lies later than the reference. Only a strictly
            // higher count replaces the best, so no shift wins a tie, and among equal shifts the
            // first listed does.
            for (const auto steps : { -3.0, -2.0, -1.5, -1.0, -0.5, 0.5, 1.0, 1.5, 2.0, 3.0 })
            {
                const auto count = countAligned (take, onGrid, steps * stepSeconds, window);

                if (count > bestCount)
                {
                    bestCount = count;
                    bestShift = steps * stepSeconds;
                }
            }

            // Both tests are strict and stay in integers. For 40 hits of which 12 align unshifted,
            // a shift needs more than 20 and more than 18, so at least 21; with 20 unshifted it
            // needs 31.
            const auto clearlyMore = bestCount * 2 > (int) take.size() && bestCount * 2 > unshifted * 3;
            return clearlyMore ? bestShift : 0.0;
        }
    }

    ReferencePairing hitsAgainstReference (const juce::MidiFile& take, const juce::MidiFile& reference)
    {
        const auto referenceHits = noteOnsOf (reference);
        std::map<int, std::vector<double>> onGrid;

        // The reference hits come sorted by time, so each note's list is ascending, as
        // nearestIndex() requires.
        for (const auto& hit : referenceHits)
            onGrid[hit.note].push_back (hit.seconds);

        ReferencePairing pairing;
        pairing.stepMs = typicalStepSeconds (referenceHits) * 1000.0;

        const auto played = noteOnsOf (take);
        std::map<size_t, std::pair<int64_t, double>> counterpartOf; // index: counterpart, distance

        // Works on a copy of each hit, so the played list stays complete and unmarked for the
        // shift search at the end.
        for (auto hit : played)
        {
            const auto found = onGrid.find (hit.note);

            if (found == onGrid.end())
            {
                // A note number the reference lacks is only counted here and does not enter the
                // paired hits.
                ++pairing.unpairedByNote[hit.note];
                continue;
            }

            const auto& times = found->second;
            const auto nearest = nearestIndex (times, hit.seconds);
            hit.offsetMs = (hit.seconds - times[nearest]) * 1000.0;

            // The drum's own spacing there says how far a hit may stray before it could be the next one's.
            auto spacing = pairing.stepMs / 1000.0 * 4.0;

            // The closer neighbour sets the limit, capped at four typical steps. With a step of
            // 125 ms the cap is 500 ms; neighbours 250 ms before and 400 ms after bring it down to
            // 250 ms.
            if (nearest > 0)
                spacing = std::min (spacing, times[nearest] - times[nearest - 1]);

            if (nearest + 1 < times.size())
                spacing = std::min (spacing, times[nearest + 1] - times[nearest]);

            if (std::abs (hit.offsetMs) > farShareOfStep * spacing * 1000.0)
                hit.leftOut = LeftOut::far;

            // The size before the push is the index this hit is about to get, so this must come
            // first. The key holds the note in its upper 32 bits and the counterpart's index in
            // the lower, so equal indices of different notes do not collide.
            counterpartOf[pairing.hits.size()] = { (int64_t) hit.note << 32 | (int64_t) nearest,
                                                   std::abs (hit.offsetMs) };
            pairing.hits.push_back (hit);
        }

        std::vector<size_t> all (pairing.hits.size());

        for (size_t i = 0; i < all.size(); ++i)
            all[i] = i;

        leaveOutDoubles (
            pairing.hits, all, [&] (size_t i) { return counterpartOf[i].first; },
            [&] (size_t i) { return counterpartOf[i].second; });

        // The shift is only reported: the offsets above are measured without it.
        pairing.bestShiftMs = clearlyBetterShift (played, onGrid, pairing.stepMs / 1000.0) * 1000.0;
        return pairing;
    }

    bool haveSameTempoMap (const juce::MidiFile& a, const juce::MidiFile& b)
    {
        const TempoMap mapA (a, {}), mapB (b, {});

        // Every place either tempo changes, in beats, must have the same tempo in both.
        std::vector<double> beats { 0.0 };

        // Positions are compared in beats because the two files may differ in ticks per beat.
        for (const auto* map : { &mapA, &mapB })
            for (const auto seconds : map->tempoChangeSeconds())
                beats.push_back (map->tickAtSeconds (seconds) / map->ticksPerBeat());

        // Reads just past the position, so that a change falling exactly there is already in
        // force.
        const auto tempoAtBeat = [] (const TempoMap& map, double beat)
        { return map.tempoAtSeconds (map.secondsAtTick (beat * map.ticksPerBeat()) + 1.0e-9); };

        for (const auto beat : beats)
        {
            const auto tempoA = tempoAtBeat (mapA, beat), tempoB = tempoAtBeat (mapB, beat);

            // Allows a tenth of a percent for rounding: against 120 bpm, 120.1 passes and 120.2
            // does not.
            if (std::abs (tempoA - tempoB) > 0.001 * tempoA)
                return false;
        }

        return true;
    }

    bool hasTempoEvent (const juce::MidiFile& file)
    {
        juce::MidiMessageSequence tempoEvents;
        file.findAllTempoEvents (tempoEvents);
        return tempoEvents.getNumEvents() > 0;
    }
}
