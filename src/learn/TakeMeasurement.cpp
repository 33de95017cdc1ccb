/*
 * Measures how far the hits of one or more takes lie from where they belonged, on a grid or in an
 * on-grid reference. measureTakes checks the request, keeps the wanted channels of each take and
 * hands it to one of two paths, which add to one shared MeasuredTakes. A step that refuses puts
 * its reason in `error` and returns false, and measureTakes then drops what it had gathered, so a
 * caller gets a full result or none. The checks run before the hits are stored, and later steps
 * lean on earlier ones having passed.
 */
#include "TakeMeasurement.h"
#include "Decimal.h"
#include "Grid.h"
#include "GridFinder.h"
#include "GridPairing.h"
#include "ReferencePairing.h"
#include "TakeHits.h"
#include "model/GuiParams.h"
#include "model/ParamInfo.h"

#include <algorithm>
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

        /** The bars a take's hits span, from the first hit's to the last's (see barAt). */
        int barsSpanned (const MidiTake& take)
        {
            // Without hits, minmax_element would return end iterators, which must not be
            // dereferenced below.
            if (take.noteOns.empty())
                return 0;

            const auto [first, last] = std::minmax_element (take.noteOns.begin(), take.noteOns.end(),
                                                            [] (const auto& a, const auto& b)
                                                            { return a.tick < b.tick; });
            // Both end bars count: hits from bar 2 to bar 5 span 4 bars, and hits within a single
            // bar span 1.
            return barAt (take, last->tick) - barAt (take, first->tick) + 1;
        }

        // Expects a take already filtered by onChannels; `channels` only words the message. A take
        // without notes is refused, whereas one without a tempo just adds a notice, since TempoMap
        // falls back to 120 BPM.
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

        // One note's tally: `far` counts those of its `hits` that were left out as too far.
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

            // The map runs in note order, so the lowest such note is reported. Of 4 hits, 3 far
            // ones are enough and 2 are not.
            for (const auto& [note, drum] : byNote)
                if (drum.hits >= 4 && drum.far * 2 > drum.hits)
                    return drum;

            return {};
        }

        /** Refuses a reference that does not belong to the take; an empty string if it does. */
        std::string whyTheReferenceDoesNotBelong (const ReferencePairing& pairing, int takeHits,
                                                  const std::string& referenceName)
        {
            // Tested first because a shifted reference can fail the later tests too, and this
            // message names the cause. The sign of the shift becomes "earlier" or "later", so the
            // amount is printed without it.
            if (std::abs (pairing.bestShiftMs) > 0.0)
                return "the reference " + referenceName + " seems shifted against the take: moved "
                    + withDecimals (std::abs (pairing.bestShiftMs), 1) + " ms "
                    + (pairing.bestShiftMs < 0.0 ? "earlier" : "later") + ", it pairs far more of the take's hits";

            auto kept = 0, beyond = 0;
            // The limit comes from the parameter's own range, so it follows any change to that
            // range.
            const auto largestDelay = (double) paramInfoFor (&GuiParams::centerD).max;

            for (const auto& hit : pairing.hits)
            {
                if (hit.leftOut != LeftOut::no)
                    continue;

                ++kept;
                beyond += std::abs (hit.offsetMs) > largestDelay ? 1 : 0;
            }

            // With 10 note-ons in the take, 4 kept are refused and 5 pass. As hasNotes has made
            // sure of at least one note-on, no kept hits at all is refused here too.
            if (kept * 2 < takeHits)
                return "the reference " + referenceName + " leaves " + percentOf (takeHits - kept, takeHits)
                    + " of the take's hits without a counterpart of the same note nearby; is it the same part?";

            // Catches a single drum that a good total hides: with 96 of 100 hits kept, the 4 left
            // out may be all that one note has.
            if (const auto drum = drumMostlyFar (pairing); drum.has_value())
                return "the reference " + referenceName + " leaves " + std::to_string (drum->far) + " of "
                    + std::to_string (drum->hits) + " hits of note " + std::to_string (drum->note)
                    + " too far from their counterparts to pair; is it shifted against the take?";

            // Early and late hits count alike, by absolute offset. Of 10 kept hits, 6 beyond the
            // limit are refused and 5 are not.
            if (beyond * 2 > kept)
                return "most of the take's hits lie more than " + std::to_string ((int) largestDelay)
                    + " ms from their counterparts in " + referenceName + ", beyond what the settings can express";

            return {};
        }

        // Takes no take index, because whyTheRequestCannotBeMeasured lets only one take through
        // with a reference. The hits can therefore keep their bars and replace measured.hits
        // instead of being appended to it.
        bool measureAgainstReference (const MidiTake& take, const MidiTake& reference, const std::set<int>& channels,
                                      MeasuredTakes& measured, std::string& error)
        {
            if (! hasNotes (reference, channels, measured, error))
                return false;

            // Checked before pairing, since offsets in ms between the two mean little unless each
            // beat lasts equally long in both.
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

            // The empty grid name marks a take measured against the reference.
            measured.takes.push_back ({ take.name, {}, false, barsSpanned (take) });
            measured.hits = std::move (pairing.hits);

            // Only the `hits` member was moved from above, so this one is still intact.
            measured.unpairedByNote = pairing.unpairedByNote;
            return true;
        }

        /** The grid to suggest for a take that another grid does not fit: the one it is played on
            if it fits that, else the coarsest of the others that fits; or an empty string. */
        std::string gridThatFits (const MidiTake& take)
        {
            // Tried first, so that the grid the take is played on wins over a coarser one that
            // happens to fit as well.
            if (const auto found = findGrid (take); found.fits)
                return found.grid;

            std::string coarsest;
            auto widest = 0.0;

            for (const auto* grid : gridChoices)
            {
                const auto beatsPerLine = *parseGrid (grid);

                // The width is compared first, which spares pairing the take with grids no coarser
                // than the best so far: once a grid of 0.5 beats fits, one of 0.25 is skipped.
                if (beatsPerLine > widest && gridFits (hitsAgainstGrid (take, beatsPerLine)))
                {
                    coarsest = grid;
                    widest = beatsPerLine;
                }
            }

            return coarsest;
        }

        std::string noGridAdvice (const MidiTake& take)
        {
            return take.fileOfNote.empty() ? "measure it against --reference"
                                           : "are --tempo and --start right? Or measure against --reference";
        }

        /** "of 192 hits, 42 lie too far from their lines to pair and 0 share a line with another
            of their drum, and the others spread over 0.49 of a step" */
        std::string howTheHitsLie (const GridPairing& pairing)
        {
            return "of " + std::to_string (pairing.hits.size()) + " hits, "
                + std::to_string (countLeftOut (pairing, LeftOut::far)) + " lie too far from their lines to pair and "
                + std::to_string (countLeftOut (pairing, LeftOut::doubled))
                + " share a line with another of their drum, and the others spread over "
                + withDecimals (pairing.spreadShareOfStep, 2) + " of a step";
        }

        // `found` tells that the grid came from findGrid, in which case no other is suggested. For
        // a grid the user gave, gridThatFits looks for a better one to name.
        std::string whyTheGridDoesNotFit (const GridPairing& pairing, const MidiTake& take, const std::string& gridName,
                                          bool found)
        {
            if (found)
                return "no grid fits " + take.name + ": of "
                    + listedGrids ({ std::begin (gridsToFind), std::end (gridsToFind) }) + ", " + gridName
                    + " holds its hits best, and there " + howTheHitsLie (pairing) + "; " + noGridAdvice (take);

            const auto better = gridThatFits (take);
            return "the grid " + gridName + " does not fit " + take.name + ": " + howTheHitsLie (pairing) + "; "
                + (! better.empty() ? "the grid " + better + " fits it (--grid " + better + ")"
                                    : "no grid fits it: " + noGridAdvice (take));
        }

        /** Measures against the grid asked for, or with none asked for, the one the take is played on. */
        bool measureAgainstGrid (const MidiTake& take, int takeIndex, const std::string& gridAsked,
                                 MeasuredTakes& measured, std::string& error)
        {
            // The found grid is taken even where findGrid says it does not fit: gridFits decides
            // below, and the refusal can then tell how the hits lie on it.
            const auto gridName = gridAsked.empty() ? findGrid (take).grid : gridAsked;
            // Dereferenced unchecked: a grid asked for has already been parsed once by
            // whyTheRequestCannotBeMeasured.
            const auto pairing = hitsAgainstGrid (take, *parseGrid (gridName));

            if (! gridFits (pairing))
            {
                error = whyTheGridDoesNotFit (pairing, take, gridName, gridAsked.empty());
                return false;
            }

            measured.takes.push_back ({ take.name, gridName, gridAsked.empty(), barsSpanned (take) });

            for (auto hit : pairing.hits)
            {
                // Bar 5 of the third take, index 2, becomes 2000005, while the first take's bars
                // stay as they are.
                hit.bar += takeIndex * barsPerTake;
                hit.take = takeIndex;
                measured.hits.push_back (hit);
            }

            return true;
        }
    }

    // Needs no take's contents, so it can be asked before any file is read. With a reference the
    // grid is not looked at, and an empty grid passes because it asks for the grid to be found.
    std::string whyTheRequestCannotBeMeasured (const std::string& grid, size_t numTakes, bool hasReference)
    {
        if (! hasReference && ! grid.empty() && ! parseGrid (grid).has_value())
            return "bad grid \"" + grid + "\": use " + gridNames();

        if (hasReference && numTakes != 1)
            return "--reference pairs one take with its on-grid version; learn several takes against a grid";

        return {};
    }

    std::optional<MeasuredTakes> measureTakes (const MeasurementRequest& request, std::string& error)
    {
        // The assignment also clears any text the caller left in `error`.
        error = whyTheRequestCannotBeMeasured (request.grid, request.takes.size(), request.reference.has_value());

        if (! error.empty())
            return {};

        MeasuredTakes measured;
        // Starts as all the notes asked for; the loop strikes out each one it meets, and what
        // remains was played in no take.
        measured.notesNeverPlayed = request.notes;

        // No ChannelChoice is passed, so the reference's channels stay out of the tally, which is
        // about the takes.
        const auto reference = request.reference.has_value()
            ? std::optional<MidiTake> (onChannels (*request.reference, request.channels))
            : std::nullopt;

        for (size_t i = 0; i < request.takes.size(); ++i)
        {
            const auto take = onChannels (request.takes[i], request.channels, &measured.channels);

            if (! hasNotes (take, request.channels, measured, error))
                return {};

            // Works on the filtered take: a note played only on a channel left out still counts as
            // never played. The notes asked for thin out this list alone, and hits of other notes
            // are measured too.
            for (const auto& hit : noteOnsOf (take))
                measured.notesNeverPlayed.erase (hit.note);

            const auto isMeasured = reference.has_value()
                ? measureAgainstReference (take, *reference, request.channels, measured, error)
                : measureAgainstGrid (take, (int) i, request.grid, measured, error);

            if (! isMeasured)
                return {};
        }

        return measured;
    }
}
