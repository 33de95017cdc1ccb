/*
 * Reads the requested takes and gathers their hits, with each hit's offset from where it belonged,
 * into one MeasuredTakes. measureTakes checks the request first, then passes each take through
 * readNotes and on to one of two paths: pairing with a reference, which can refuse the take, or
 * pairing with a grid, which at worst adds a notice. Failures travel as text in `error` beside an
 * empty or false result, while doubts that do not stop the work collect in `notices`.
 */
#include "TakeMeasurement.h"
#include "MidiFiles.h"
#include "model/GuiParams.h"
#include "model/ParamInfo.h"

#include <cmath>

namespace halvestra::host
{
    namespace
    {
        /** Takes after the first get bars of their own, so that cross-validation never splits a bar. */
        constexpr int barsPerTake = 1000000;

        // Takes and the reference both come through here, so either can add the notice about an
        // assumed tempo, and code after it can rely on at least one note-on.
        std::optional<juce::MidiFile> readNotes (const juce::File& file, MeasuredTakes& measured, juce::String& error)
        {
            juce::MidiFile midi;

            if (! readMidiFile (file, midi, error))
                return {};

            if (noteOnsOf (midi).empty())
            {
                error = "no note-ons in " + file.getFullPathName();
                return {};
            }

            if (! hasTempoEvent (midi))
                measured.notices.add ("no tempo in " + file.getFileName() + ": 120 BPM assumed");

            return midi;
        }

        // The lower bound of 1 avoids a division by zero when there is nothing to count; 2 of 3
        // gives "67 %".
        juce::String percentOf (int part, int whole)
        {
            return juce::String (juce::roundToInt (100.0 * part / std::max (1, whole))) + " %";
        }

        /** Refuses a reference that does not belong to the take; an empty string if it does. */
        juce::String whyTheReferenceDoesNotBelong (const ReferencePairing& pairing, int takeHits,
                                                   const juce::String& referenceName)
        {
            // The shift is tested first because a shifted reference can also leave many hits
            // unpaired, and the message about the shift says more. The sign gives the direction:
            // -20.0 reads as "20.0 ms earlier".
            if (std::abs (pairing.bestShiftMs) > 0.0)
                return "the reference " + referenceName + " seems shifted against the take: moved "
                    + juce::String (std::abs (pairing.bestShiftMs), 1) + " ms "
                    + (pairing.bestShiftMs < 0.0 ? "earlier" : "later") + ", it pairs far more of the take's hits";

            auto kept = 0, beyond = 0;
            // The limit is read from the parameter's own range, so this check follows when that
            // range changes.
            const auto largestDelay = (double) paramInfoFor (&GuiParams::centerD).max;

            for (const auto& hit : pairing.hits)
            {
                if (hit.leftOut != LeftOut::no)
                    continue;

                // Doubled and far hits never get here, so they count as missing in the next test.
                ++kept;
                beyond += std::abs (hit.offsetMs) > largestDelay ? 1 : 0;
            }

            // Refuses when fewer than half were kept: of 100 hits, 49 kept gives 98 < 100 and is
            // refused with "51 %", while 50 passes.
            if (kept * 2 < takeHits)
                return "the reference " + referenceName + " leaves " + percentOf (takeHits - kept, takeHits)
                    + " of the take's hits without a counterpart of the same note nearby; is it the same part?";

            // Needs a strict majority: with 50 kept, 25 beyond the limit pass and 26 do not.
            if (beyond * 2 > kept)
                return "most of the take's hits lie more than " + juce::String ((int) largestDelay)
                    + " ms from their counterparts in " + referenceName + ", beyond what the settings can express";

            return {};
        }

        // Replaces the hits in `measured` instead of appending to them, which works because
        // measureTakes allows just one take with a reference.
        bool measureAgainstReference (const juce::MidiFile& take, const MeasurementRequest& request,
                                      MeasuredTakes& measured, juce::String& error)
        {
            const auto reference = readNotes (request.reference, measured, error);

            if (! reference.has_value())
                return false;

            // Must come before the pairing: under two tempo maps the same beat falls at different
            // times, and the offsets would measure that difference too.
            if (! haveSameTempoMap (take, *reference))
            {
                error = "the reference " + request.reference.getFileName()
                    + " keeps another tempo than the take; both must share one tempo map";
                return false;
            }

            auto pairing = hitsAgainstReference (take, *reference);
            const auto takeHits = (int) noteOnsOf (take).size();
            error = whyTheReferenceDoesNotBelong (pairing, takeHits, request.reference.getFileName());

            if (error.isNotEmpty())
                return false;

            // Reached after the pairing is accepted, so a refused one leaves no hits behind.
            measured.hits = std::move (pairing.hits);
            measured.unpairedByNote = pairing.unpairedByNote;
            return true;
        }

        void measureAgainstGrid (const juce::MidiFile& take, const juce::File& file, int takeIndex, double beatsPerLine,
                                 const juce::String& gridName, MeasuredTakes& measured)
        {
            auto pairing = hitsAgainstGrid (take, beatsPerLine);
            auto far = 0;

            for (auto& hit : pairing.hits)
            {
                // Bar 5 of the second take (index 1) becomes 1000005, apart from bar 5 of the
                // first.
                hit.bar += takeIndex * barsPerTake;
                far += hit.leftOut == LeftOut::far ? 1 : 0;
                measured.hits.push_back (hit);
            }

            const auto numHits = (int) pairing.hits.size();

            // Warns above a quarter of far hits (of 40, 10 pass and 11 do not) or when the kept
            // offsets spread over more than a third of a step. The hits stay in the result either
            // way.
            if (far * 4 > numHits || pairing.spreadShareOfStep > 1.0 / 3.0)
                measured.notices.add ("the grid " + gridName + " looks wrong for " + file.getFileName() + ": "
                                      + juce::String (far) + " of " + juce::String (numHits)
                                      + " hits lie too far from their lines to pair, and the others spread over "
                                      + juce::String (pairing.spreadShareOfStep, 2)
                                      + " of a step; try a finer grid or --reference");
        }
    }

    std::optional<MeasuredTakes> measureTakes (const MeasurementRequest& request, juce::String& error)
    {
        const auto beatsPerLine = parseGrid (request.grid);

        // A bad grid matters only without a reference; this test is also what allows beatsPerLine
        // to be dereferenced in the loop below.
        if (request.reference == juce::File() && ! beatsPerLine.has_value())
        {
            error = "bad grid \"" + request.grid + "\": use " + gridNames();
            return {};
        }

        if (request.reference != juce::File() && request.takes.size() != 1)
        {
            error = "--reference pairs one take with its on-grid version; learn several takes against a grid";
            return {};
        }

        MeasuredTakes measured;
        // Starts as every note asked for, and each take strikes out what it plays. With no notes
        // asked for, it stays empty.
        measured.notesNeverPlayed = request.notes;

        for (int i = 0; i < request.takes.size(); ++i)
        {
            // One unreadable take ends the whole measurement, and what earlier takes gave is
            // dropped.
            const auto take = readNotes (request.takes[i], measured, error);

            if (! take.has_value())
                return {};

            // Goes by the raw note-ons, so a note whose hits are all left out of the pairing still
            // counts as played.
            for (const auto& hit : noteOnsOf (*take))
                measured.notesNeverPlayed.erase (hit.note);

            if (request.reference != juce::File())
            {
                if (! measureAgainstReference (*take, request, measured, error))
                    return {};
            }
            else
            {
                measureAgainstGrid (*take, request.takes[i], i, *beatsPerLine, request.grid, measured);
            }
        }

        return measured;
    }
}
