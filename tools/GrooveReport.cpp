/*
 * Turns groove settings into text, as a one-line summary or as that summary followed by the
 * offsets of the notes that have them. Both forms rest on the same count of notes.
 */
#include "GrooveReport.h"
#include "plugin/GrooveElement.h"

namespace halvestra::host
{
    namespace
    {
        int notesWithOffsets (const GrooveSettings& groove)
        {
            int notes = 0;

            for (int note = 0; note < numNotes; ++note)
                notes += groove.hasOffsets (note) ? 1 : 0;

            return notes;
        }
    }

    juce::String summariseGroove (const GrooveSettings& groove)
    {
        const auto notes = notesWithOffsets (groove);
        juce::String text;
        text << (groove.on ? "on" : "off") << ", grid " << infoOf (groove.grid).text << ", amount "
             << groove.amountPercent << " %, ";

        // The summary ends without a line break, so describeGroove can continue on the same line.
        if (notes == 0)
            return text + "no offsets";

        return text + "offsets for " + juce::String (notes) + (notes == 1 ? " note" : " notes");
    }

    juce::String describeGroove (const GrooveSettings& groove)
    {
        auto text = summariseGroove (groove);

        // With no offsets the summary alone is the report, ended by a line break like the longer
        // form.
        if (notesWithOffsets (groove) == 0)
            return text + "\n";

        text << " (ms at each position of the beat):\n";

        for (int note = 0; note < numNotes; ++note)
            if (groove.hasOffsets (note))
                text << "  note " << note << ": " << grooveElement::offsetsText (groove, note) << "\n";

        return text;
    }
}
