#include "TakeMeasurement.h"
#include "Decimal.h"
#include "Grid.h"
#include "GridPairing.h"
#include "ReferencePairing.h"
#include "TakeHits.h"
#include "model/GuiParams.h"
#include "model/ParamInfo.h"

#include <cmath>

namespace halvestra::learn
{
    namespace
    {
        /** Takes after the first get bars of their own, so that cross-validation never splits a bar. */
        constexpr int barsPerTake = 1000000;

        bool hasNotes (const MidiTake& take, MeasuredTakes& measured, std::string& error)
        {
            if (noteOnsOf (take).empty())
            {
                error = "no note-ons in " + take.path;
                return false;
            }

            if (! hasTempoEvent (take))
                measured.notices.push_back ("no tempo in " + take.name + ": 120 BPM assumed");

            return true;
        }

        /** Refuses a reference that does not belong to the take; an empty string if it does. */
        std::string whyTheReferenceDoesNotBelong (const ReferencePairing& pairing, int takeHits,
                                                  const std::string& referenceName)
        {
            if (std::abs (pairing.bestShiftMs) > 0.0)
                return "the reference " + referenceName + " seems shifted against the take: moved "
                    + withDecimals (std::abs (pairing.bestShiftMs), 1) + " ms "
                    + (pairing.bestShiftMs < 0.0 ? "earlier" : "later") + ", it pairs far more of the take's hits";

            auto kept = 0, beyond = 0;
            const auto largestDelay = (double) paramInfoFor (&GuiParams::centerD).max;

            for (const auto& hit : pairing.hits)
            {
                if (hit.leftOut != LeftOut::no)
                    continue;

                ++kept;
                beyond += std::abs (hit.offsetMs) > largestDelay ? 1 : 0;
            }

            if (kept * 2 < takeHits)
                return "the reference " + referenceName + " leaves " + percentOf (takeHits - kept, takeHits)
                    + " of the take's hits without a counterpart of the same note nearby; is it the same part?";

            if (beyond * 2 > kept)
                return "most of the take's hits lie more than " + std::to_string ((int) largestDelay)
                    + " ms from their counterparts in " + referenceName + ", beyond what the settings can express";

            return {};
        }

        bool measureAgainstReference (const MidiTake& take, const MidiTake& reference, MeasuredTakes& measured,
                                      std::string& error)
        {
            if (! hasNotes (reference, measured, error))
                return false;

            if (! haveSameTempoMap (take, reference))
            {
                error = "the reference " + reference.name
                    + " keeps another tempo than the take; both must share one tempo map";
                return false;
            }

            auto pairing = hitsAgainstReference (take, reference);
            const auto takeHits = (int) noteOnsOf (take).size();
            error = whyTheReferenceDoesNotBelong (pairing, takeHits, reference.name);

            if (! error.empty())
                return false;

            measured.hits = std::move (pairing.hits);

            measured.unpairedByNote = pairing.unpairedByNote;
            return true;
        }

        void measureAgainstGrid (const MidiTake& take, int takeIndex, double beatsPerLine, const std::string& gridName,
                                 MeasuredTakes& measured)
        {
            auto pairing = hitsAgainstGrid (take, beatsPerLine);
            auto far = 0;

            for (auto& hit : pairing.hits)
            {
                hit.bar += takeIndex * barsPerTake;
                hit.take = takeIndex;
                far += hit.leftOut == LeftOut::far ? 1 : 0;
                measured.hits.push_back (hit);
            }

            const auto numHits = (int) pairing.hits.size();

            if (far * 4 > numHits || pairing.spreadShareOfStep > 1.0 / 3.0)
                measured.notices.push_back ("the grid " + gridName + " looks wrong for " + take.name + ": "
                                            + std::to_string (far) + " of " + std::to_string (numHits)
                                            + " hits lie too far from their lines to pair, and the others spread over "
                                            + withDecimals (pairing.spreadShareOfStep, 2)
                                            + " of a step; try a finer grid or --reference");
        }
    }

    std::string whyTheRequestCannotBeMeasured (const std::string& grid, size_t numTakes, bool hasReference)
    {
        if (! hasReference && ! parseGrid (grid).has_value())
            return "bad grid \"" + grid + "\": use " + gridNames();

        if (hasReference && numTakes != 1)
            return "--reference pairs one take with its on-grid version; learn several takes against a grid";

        return {};
    }

    std::optional<MeasuredTakes> measureTakes (const MeasurementRequest& request, std::string& error)
    {
        error = whyTheRequestCannotBeMeasured (request.grid, request.takes.size(), request.reference.has_value());

        if (! error.empty())
            return {};

        MeasuredTakes measured;
        measured.notesNeverPlayed = request.notes;

        for (size_t i = 0; i < request.takes.size(); ++i)
        {
            const auto& take = request.takes[i];

            if (! hasNotes (take, measured, error))
                return {};

            for (const auto& hit : noteOnsOf (take))
                measured.notesNeverPlayed.erase (hit.note);

            if (request.reference.has_value())
            {
                if (! measureAgainstReference (take, *request.reference, measured, error))
                    return {};
            }
            else
            {
                measureAgainstGrid (take, (int) i, *parseGrid (request.grid), request.grid, measured);
            }
        }

        return measured;
    }
}
