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

        std::string listed (const std::set<int>& numbers)
        {
            std::string text;

            for (const auto n : numbers)
                text += (text.empty() ? "" : ", ") + std::to_string (n);

            return text;
        }

        bool hasNotes (const MidiTake& take, const std::set<int>& channels, MeasuredTakes& measured, std::string& error)
        {
            if (noteOnsOf (take).empty())
            {
                error = "no note-ons "
                    + (channels.empty()
                           ? std::string()
                           : (channels.size() == 1 ? "on channel " : "on channels ") + listed (channels) + " ")
                    + "in " + take.path;
                return false;
            }

            if (! hasTempoEvent (take))
                measured.notices.push_back ("no tempo in " + take.name + ": 120 BPM assumed");

            return true;
        }

        struct FarDrum
        {
            int note = 0, far = 0, hits = 0;
        };

        /** The first drum with a few hits whose hits mostly lie too far from their counterparts to
            pair, which a reference lined up with the take never leaves. */
        std::optional<FarDrum> drumMostlyFar (const ReferencePairing& pairing)
        {
            std::map<int, FarDrum> byNote;

            for (const auto& hit : pairing.hits)
            {
                auto& drum = byNote[hit.note];
                drum.note = hit.note;
                drum.far += hit.leftOut == LeftOut::far ? 1 : 0;
                ++drum.hits;
            }

            for (const auto& [note, drum] : byNote)
                if (drum.hits >= 4 && drum.far * 2 > drum.hits)
                    return drum;

            return {};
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

            if (const auto drum = drumMostlyFar (pairing); drum.has_value())
                return "the reference " + referenceName + " leaves " + std::to_string (drum->far) + " of "
                    + std::to_string (drum->hits) + " hits of note " + std::to_string (drum->note)
                    + " too far from their counterparts to pair; is it shifted against the take?";

            if (beyond * 2 > kept)
                return "most of the take's hits lie more than " + std::to_string ((int) largestDelay)
                    + " ms from their counterparts in " + referenceName + ", beyond what the settings can express";

            return {};
        }

        bool measureAgainstReference (const MidiTake& take, const MidiTake& reference, const std::set<int>& channels,
                                      MeasuredTakes& measured, std::string& error)
        {
            if (! hasNotes (reference, channels, measured, error))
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

        /** The coarsest grid that fits the take, or an empty string. */
        std::string coarsestGridThatFits (const MidiTake& take)
        {
            std::string coarsest;
            auto widest = 0.0;

            for (const auto* grid : gridChoices)
            {
                const auto beatsPerLine = *parseGrid (grid);

                if (beatsPerLine > widest && gridFits (hitsAgainstGrid (take, beatsPerLine)))
                {
                    coarsest = grid;
                    widest = beatsPerLine;
                }
            }

            return coarsest;
        }

        std::string whyTheGridDoesNotFit (const GridPairing& pairing, const MidiTake& take, const std::string& gridName)
        {
            const auto better = coarsestGridThatFits (take);
            const auto fromRecordings = ! take.fileOfNote.empty();
            return "the grid " + gridName + " does not fit " + take.name + ": of "
                + std::to_string (pairing.hits.size()) + " hits, "
                + std::to_string (countLeftOut (pairing, LeftOut::far)) + " lie too far from their lines to pair and "
                + std::to_string (countLeftOut (pairing, LeftOut::doubled))
                + " share a line with another of their drum, and the others spread over "
                + withDecimals (pairing.spreadShareOfStep, 2) + " of a step; "
                + (! better.empty() ? "the grid " + better + " fits it (--grid " + better + ")"
                       : fromRecordings
                       ? "no grid fits it: are --tempo and --start right? Or measure against --reference"
                       : "no grid fits its tempo map: measure it against --reference");
        }

        bool measureAgainstGrid (const MidiTake& take, int takeIndex, double beatsPerLine, const std::string& gridName,
                                 MeasuredTakes& measured, std::string& error)
        {
            const auto pairing = hitsAgainstGrid (take, beatsPerLine);

            if (! gridFits (pairing))
            {
                error = whyTheGridDoesNotFit (pairing, take, gridName);
                return false;
            }

            for (auto hit : pairing.hits)
            {
                hit.bar += takeIndex * barsPerTake;
                hit.take = takeIndex;
                measured.hits.push_back (hit);
            }

            return true;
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

        const auto reference = request.reference.has_value()
            ? std::optional<MidiTake> (onChannels (*request.reference, request.channels))
            : std::nullopt;

        for (size_t i = 0; i < request.takes.size(); ++i)
        {
            const auto take = onChannels (request.takes[i], request.channels, &measured.channels);

            if (! hasNotes (take, request.channels, measured, error))
                return {};

            for (const auto& hit : noteOnsOf (take))
                measured.notesNeverPlayed.erase (hit.note);

            const auto isMeasured = reference.has_value()
                ? measureAgainstReference (take, *reference, request.channels, measured, error)
                : measureAgainstGrid (take, (int) i, *parseGrid (request.grid), request.grid, measured, error);

            if (! isMeasured)
                return {};
        }

        return measured;
    }
}
