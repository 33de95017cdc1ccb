/*
 * Compares a played take with a reference, note number by note number, and gives each hit its
 * offset from the nearest reference hit. hitsAgainstReference sorts the reference's times by note,
 * looks up each played hit with nearestIndex, marks those too far off, and hands the rest of the
 * decision on doubles to pairing::leaveOutDoubles. Separately, clearlyBetterShift tries moving the
 * whole reference and reports a better shift without applying it to the offsets.
 */
#include "ReferencePairing.h"
#include "HitPairing.h"
#include "Percentile.h"
#include "TakeHits.h"

#include <cmath>
#include <iterator>

namespace halvestra::learn
{
    namespace
    {
        /** The typical step of a part: the median time between one onset and the next. */
        double typicalStepSeconds (const std::vector<Hit>& hits)
        {
            std::vector<double> gaps;

            // Gaps of a millisecond or less are notes struck together, not steps. Onsets at 0, 0,
            // 0.25, 0.5 and 1.0 s leave 0.25, 0.25 and 0.5, so the step is 0.25 s. With no gap
            // left, half a second stands in.
            for (size_t i = 1; i < hits.size(); ++i)
                if (hits[i].seconds - hits[i - 1].seconds > 0.001)
                    gaps.push_back (hits[i].seconds - hits[i - 1].seconds);

            return gaps.empty() ? 0.5 : percentile (gaps, 0.5);
        }

        size_t nearestIndex (const std::vector<double>& times, double seconds)
        {
            // Needs ascending times and at least one of them: for an empty list the index below
            // would wrap. A tie goes to the earlier time.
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
                // Moves the hit back instead of every reference time forward. With a shift of 0.25
                // s, a hit at 1.27 is looked up at 1.02, finds 1.0 and is compared with 1.25.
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

            for (const auto steps : { -3.0, -2.0, -1.5, -1.0, -0.5, 0.5, 1.0, 1.5, 2.0, 3.0 })
            {
                const auto count = countAligned (take, onGrid, steps * stepSeconds, window);

                // Only a strictly higher count wins, so no shift is preferred on a tie, and then
                // the shift listed first.
                if (count > bestCount)
                {
                    bestCount = count;
                    bestShift = steps * stepSeconds;
                }
            }

            // Integer forms of "more than half" and "more than one and a half times". Of 20 hits
            // with 8 paired unshifted, a shift must pair at least 13.
            const auto clearlyMore = bestCount * 2 > (int) take.size() && bestCount * 2 > unshifted * 3;
            return clearlyMore ? bestShift : 0.0;
        }
    }

    ReferencePairing hitsAgainstReference (const MidiTake& take, const MidiTake& reference)
    {
        const auto referenceHits = noteOnsOf (reference);
        std::map<int, std::vector<double>> onGrid;

        for (const auto& hit : referenceHits)
            onGrid[hit.note].push_back (hit.seconds);

        ReferencePairing result;
        result.stepMs = typicalStepSeconds (referenceHits) * 1000.0;

        const auto played = noteOnsOf (take);
        std::map<size_t, std::pair<int64_t, double>> counterpartOf; // index: counterpart, distance

        for (auto hit : played)
        {
            const auto found = onGrid.find (hit.note);

            if (found == onGrid.end())
            {
                // Such a hit is only counted here and does not enter `result.hits`.
                ++result.unpairedByNote[hit.note];
                continue;
            }

            const auto& times = found->second;
            const auto nearest = nearestIndex (times, hit.seconds);
            // Positive when the hit comes after the reference.
            hit.offsetMs = (hit.seconds - times[nearest]) * 1000.0;

            // The drum's own spacing there says how far a hit may stray before it could be the next one's.
            auto spacing = result.stepMs / 1000.0 * 4.0;

            // The closer neighbour sets the spacing, with four typical steps as the upper limit,
            // which also serves a note the reference plays once.
            if (nearest > 0)
                spacing = std::min (spacing, times[nearest] - times[nearest - 1]);

            if (nearest + 1 < times.size())
                spacing = std::min (spacing, times[nearest + 1] - times[nearest]);

            // A far hit stays in the list with its offset; it is only marked.
            if (std::abs (hit.offsetMs) > farShareOfStep * spacing * 1000.0)
                hit.leftOut = LeftOut::far;

            // Must come before the push_back, while the size is still this hit's index. The key
            // holds the note in the upper 32 bits and the reference index in the lower, so hits
            // share a key only when they share a reference hit.
            counterpartOf[result.hits.size()] = { (int64_t) hit.note << 32 | (int64_t) nearest,
                                                  std::abs (hit.offsetMs) };
            result.hits.push_back (hit);
        }

        std::vector<size_t> all (result.hits.size());

        for (size_t i = 0; i < all.size(); ++i)
            all[i] = i;

        pairing::leaveOutDoubles (
            result.hits, all, [&] (size_t i) { return counterpartOf[i].first; },
            [&] (size_t i) { return counterpartOf[i].second; });

        // Counts over all played hits, those without a counterpart included, so many unknown notes
        // make a shift harder to accept.
        result.bestShiftMs = clearlyBetterShift (played, onGrid, result.stepMs / 1000.0) * 1000.0;
        return result;
    }
}
