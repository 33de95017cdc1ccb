/*
 * Scans the note records for the one that can pull an event earliest, measuring each together with
 * the earliest reach of its groove.
 */
#include "DelayPolicy.h"

namespace halvestra
{
    EarliestNote earliestNote (const NoteRecords& records, bool c1Mode, const GrooveSettings& groove) noexcept
    {
        const auto smallestOf = [&] (int note)
        { return smallestOffsetMs (records[(size_t) note], groove.reachOf (note).earliestMs); };

        if (c1Mode)
            return { c1Note, smallestOf (c1Note) };

        EarliestNote earliest { 0, smallestOf (0) };

        for (int note = 1; note < numNotes; ++note)
        {
            const auto offset = smallestOf (note);

            // Strictly less, so the lowest note number wins when offsets are equal.
            if (offset < earliest.offsetMs)
                earliest = { note, offset };
        }

        return earliest;
    }
}
