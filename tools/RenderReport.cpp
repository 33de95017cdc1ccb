/*
 * Turns a finished render into plain text: a table with one row per event, a summary line and,
 * where needed, a footnote. A single pass over the events fills the rows and gathers the shift
 * statistics that the summary prints afterwards. Events without a known input sample still get a
 * row but stay out of those statistics.
 */
#include "RenderReport.h"
#include "gui/TextTable.h"

namespace halvestra::host
{
    namespace
    {
        // A note-on with velocity 0 counts as a note-off here, because JUCE's isNoteOn() and
        // isNoteOff() treat it that way by default.
        juce::String kindOf (const juce::MidiMessage& m)
        {
            if (m.isNoteOn())
                return "note-on";
            if (m.isNoteOff())
                return "note-off";
            if (m.isController())
                return "cc " + juce::String (m.getControllerNumber());
            if (m.isPitchWheel())
                return "pitch-bend";
            if (m.isChannelPressure())
                return "pressure";
            if (m.isAftertouch())
                return "poly-press";
            if (m.isProgramChange())
                return "program";
            if (m.isSysEx())
                return "sysex";
            return "other";
        }

        juce::String milliseconds (double ms)
        {
            return juce::String (ms, 2);
        }
    }

    juce::String formatRenderReport (const RenderResult& result, double sampleRate)
    {
        editor::TextTable table (0, 0);
        table.addRow ({ "event", "ch", "note", "vel", "in ms", "out ms", "shift ms", "feel ms", "" });

        // The zeros are placeholders: the first paired event overwrites both extremes, so a render
        // whose shifts are all 20 ms or more does not report a minimum of 0.
        double minShift = 0.0, maxShift = 0.0, sumShift = 0.0;
        int numPaired = 0, numHeld = 0;
        const auto toMs = [sampleRate] (int64_t samples) { return (double) samples * 1000.0 / sampleRate; };

        for (const auto& event : result.events)
        {
            const auto& m = event.message;
            const auto isNote = m.isNoteOnOrOff();
            juce::StringArray row { kindOf (m),
                                    m.getChannel() > 0 ? juce::String (m.getChannel()) : juce::String ("-"),
                                    isNote ? juce::MidiMessage::getMidiNoteName (m.getNoteNumber(), true, true, 3) + " "
                                            + juce::String (m.getNoteNumber())
                                           : juce::String ("-"),
                                    isNote ? juce::String (m.getVelocity()) : juce::String ("-"),
                                    event.inSample >= 0 ? milliseconds (toMs (event.inSample)) : juce::String ("?"),
                                    milliseconds (toMs (event.writtenSample)) };

            if (event.inSample >= 0)
            {
                // The shift as written; the feel is what the plug-in moved it by beyond its beat (or, in
                // sync, its latency).
                const auto shift = toMs (event.writtenSample - event.inSample);
                row.add (milliseconds (shift));
                // Taken from the sample as it left the plug-in, so compensation does not alter it.
                // At 48 kHz, in at 0 and out at 25440 is 530 ms; with a base of 500 ms the feel is
                // 30 ms.
                row.add (milliseconds (toMs (event.outSample - event.inSample) - event.baseMs));
                minShift = numPaired == 0 ? shift : std::min (minShift, shift);
                maxShift = numPaired == 0 ? shift : std::max (maxShift, shift);
                sumShift += shift;
                ++numPaired;
            }
            else
            {
                // Two empty cells stand in for shift and feel, so that the marker added next still
                // lands in the last column.
                row.add ({});
                row.add ({});
            }

            row.add (event.heldAtStart ? "*" : "");
            numHeld += event.heldAtStart ? 1 : 0;

            table.addRow (row);
        }

        auto text = table.format();
        text << "events in: " << result.eventsIn << ", out: " << result.eventsOut;

        // Without a paired event there is no mean to divide for, so the shift part is dropped.
        if (numPaired > 0)
            text << ", shift min/mean/max: " << juce::String (minShift, 2) << " / "
                 << juce::String (sumShift / numPaired, 2) << " / " << juce::String (maxShift, 2) << " ms";

        text << "\n";

        if (numHeld > 0)
            text << "* " << numHeld << (numHeld == 1 ? " event was" : " events were")
                 << " pulled before the file's start by compensation and held at its start\n";

        return text;
    }
}
