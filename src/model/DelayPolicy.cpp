#include "DelayPolicy.h"

namespace halvestra
{
    EarliestNote earliestNote (const NoteRecords& records, bool c1Mode) noexcept
    {
        if (c1Mode)
            return { c1Note, smallestOffsetMs (records[(size_t) c1Note]) };

        EarliestNote earliest { 0, smallestOffsetMs (records[0]) };

        for (int note = 1; note < numNotes; ++note)
        {
            const auto offset = smallestOffsetMs (records[(size_t) note]);

            if (offset < earliest.offsetMs)
                earliest = { note, offset };
        }

        return earliest;
    }
}
