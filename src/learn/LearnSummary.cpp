/*
 * Sums up a measurement for its reader: the fitted feel, the notes left out and a possible lean
 * shared by all learned drums. The fit has to come first, as the common lean is read from the
 * learned notes it returns. Recordings are summed up by a separate function whose result is not
 * put into the summary here.
 */
#include "LearnSummary.h"
#include "model/DelayModel.h"

#include <algorithm>
#include <cmath>

namespace halvestra::learn
{
    namespace
    {
        /** How a drum's learned offsets lean over the velocities it was played at: on average,
            the nearest to zero and the furthest, each with its sign. */
        struct Lean
        {
            double meanMs = 0.0, leastMs = 0.0, mostMs = 0.0;
        };

        // Walks each velocity from the softest to the hardest played, both included, and counts
        // each once however many hits it had. Velocities 60 to 64 are five steps, so each adds a
        // fifth of its delay to the mean.
        Lean leanOf (const NoteFeel& feel)
        {
            Lean lean;
            // Both extremes start from a real delay: starting at 0 would leave the least at 0 for
            // good, since nothing is nearer to zero.
            lean.leastMs = lean.mostMs = breakpointDelayMs (feel.softestVelocity, feel.settings);

            for (auto velocity = feel.softestVelocity; velocity <= feel.hardestVelocity; ++velocity)
            {
                const auto ms = (double) breakpointDelayMs (velocity, feel.settings);
                lean.meanMs += ms / (feel.hardestVelocity - feel.softestVelocity + 1);
                lean.leastMs = std::abs (ms) < std::abs (lean.leastMs) ? ms : lean.leastMs;
                lean.mostMs = std::abs (ms) > std::abs (lean.mostMs) ? ms : lean.mostMs;
            }

            return lean;
        }

        // Gives nothing for fewer than two drums, as one alone cannot show a lean in common.
        std::optional<LearnSummary::CommonLean> commonLeanOf (const std::vector<NoteFeel>& learned)
        {
            if (learned.size() < 2)
                return {};

            std::optional<LearnSummary::CommonLean> common;

            for (const auto& feel : learned)
            {
                const auto lean = leanOf (feel);

                // One drum is enough to call it off: means of 30 and 40 ms pass, while 30 and 20,
                // or 30 and -40, do not. A mean of exactly the limit does not pass either.
                if (std::abs (lean.meanMs) <= suspiciousCommonLeanMs
                    || (common.has_value() && (lean.meanMs < 0.0) != (common->mostMs < 0.0)))
                    return {};

                if (! common.has_value())
                    common = LearnSummary::CommonLean { lean.leastMs, lean.mostMs };

                // These are extremes over single velocities, not means: drums leaning 28 to 35 ms
                // and 30 to 50 ms together give 28 and 50.
                common->leastMs = std::abs (lean.leastMs) < std::abs (common->leastMs) ? lean.leastMs : common->leastMs;
                common->mostMs = std::abs (lean.mostMs) > std::abs (common->mostMs) ? lean.mostMs : common->mostMs;
            }

            return common;
        }
    }

    LearnSummary summarise (const MeasuredTakes& measured, int minimumHits, const std::set<int>& onlyNotes,
                            LearnSummary::OtherNotes otherNotes, const std::atomic<bool>* stop)
    {
        LearnSummary summary;
        summary.unpairedByNote = measured.unpairedByNote;
        summary.notesNeverPlayed = measured.notesNeverPlayed;
        summary.otherNotes = otherNotes;
        summary.channels = measured.channels;
        summary.takes = measured.takes;
        summary.feel = fitTakeFeel (measured.hits, minimumHits, onlyNotes, stop);
        summary.commonLean = commonLeanOf (summary.feel.learned);
        return summary;
    }

    std::vector<LearnSummary::Recording> summariseRecordings (const std::vector<AudioSource>& recordings)
    {
        std::vector<LearnSummary::Recording> result;

        for (const auto& source : recordings)
        {
            // The values are matched to the fields by position, and five of them in a row are
            // plain counts, so a change of order in the struct would still compile but mix them
            // up.
            LearnSummary::Recording recording { source.name,
                                                source.notes,
                                                source.onsets,
                                                source.count (HeardAs::hit),
                                                source.count (HeardAs::bleed),
                                                source.count (HeardAs::unclear),
                                                source.quiet,
                                                {} };
            // Marks that no level has been taken yet. Comparing with the initial 0 dB instead
            // would keep the loudest at 0 when the hits peak at, say, -12 and -6. A recording
            // without hits leaves both levels at 0, so they mean something only when its hit count
            // is above zero.
            auto first = true;

            for (const auto& hit : source.hits)
            {
                if (hit.heardAs == HeardAs::bleed)
                    ++recording.bleedOf[hit.bleedOf];

                if (hit.heardAs != HeardAs::hit)
                    continue;

                recording.quietestDb = first ? hit.levelDb : std::min (recording.quietestDb, hit.levelDb);
                recording.loudestDb = first ? hit.levelDb : std::max (recording.loudestDb, hit.levelDb);
                first = false;
            }

            result.push_back (recording);
        }

        return result;
    }
}
