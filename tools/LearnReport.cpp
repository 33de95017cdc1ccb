/*
 * Turns the outcome of a learning run into the plain text a user reads. The learned notes go into
 * a table of string cells, measured only when it is written, so the columns fit whatever values
 * came out. The heading and the rows are built separately and line up only because both add their
 * cells in the same order. After the table come the notes that were left out, one line each with
 * the reason. The note and drum names made here serve as the table's first two columns.
 */
#include "LearnReport.h"
#include "model/ParamInfo.h"

#include <algorithm>

namespace halvestra::host
{
    // The last argument makes middle C (note 60) C3, which puts note 38 in octave 1, so it reads
    // "D1 38".
    juce::String noteName (int note)
    {
        return juce::MidiMessage::getMidiNoteName (note, true, true, 3) + " " + juce::String (note);
    }

    // JUCE answers with a null pointer for a note that has no General MIDI drum, and the String
    // built from it is empty.
    juce::String drumName (int note)
    {
        return juce::String (juce::MidiMessage::getRhythmInstrumentName (note));
    }

    namespace
    {
        /** Rows of cells, written with each column as wide as its widest cell, whatever the values. */
        class Table
        {
        public:
            void addRow (juce::StringArray cells) { rows.push_back (std::move (cells)); }

            /** Columns from `firstLeftAligned` up to `lastLeftAligned` are text; the others numbers. */
            juce::String format (int firstLeftAligned, int lastLeftAligned) const
            {
                // Widths are taken over all rows, the heading included, before a line is written,
                // since a late row may hold the widest cell.
                std::vector<int> widths;

                for (const auto& row : rows)
                    for (int column = 0; column < row.size(); ++column)
                    {
                        // The list grows as columns turn up, so rows may differ in length.
                        if ((int) widths.size() <= column)
                            widths.push_back (0);

                        widths[(size_t) column] = std::max (widths[(size_t) column], row[column].length());
                    }

                juce::String text;

                for (const auto& row : rows)
                {
                    juce::String line;

                    for (int column = 0; column < row.size(); ++column)
                    {
                        const auto width = widths[(size_t) column];
                        const auto leftAligned = column >= firstLeftAligned && column <= lastLeftAligned;
                        // Two spaces part the columns. Under the four-letter heading "hits", the
                        // number 12 is padded on the left to "  12".
                        line << (column > 0 ? "  " : "")
                             << (leftAligned ? row[column].paddedRight (' ', width)
                                             : row[column].paddedLeft (' ', width));
                    }

                    // Trimming drops the padding that a text column at the end of a row would
                    // leave behind.
                    text << line.trimEnd() << "\n";
                }

                return text;
            }

        private:
            std::vector<juce::StringArray> rows;
        };

        juce::String milliseconds (double ms)
        {
            return juce::String (ms, 2);
        }
    }

    juce::String formatLearnReport (const LearnSummary& summary, int minimumHits)
    {
        Table table;
        juce::StringArray heading { "note", "drum", "hits", "doubled", "far", "velocity" };

        // The captions follow the order of paramInfoTable and the rows below take their fields by
        // index, so the two must agree in order and count.
        for (const auto& info : paramInfoTable)
            heading.add (info.caption);

        heading.addArray ({ "shape", "cv ms", "none ms", "const ms" });
        table.addRow (heading);

        for (const auto& feel : summary.feel.learned)
        {
            juce::StringArray row { noteName (feel.note),
                                    drumName (feel.note),
                                    juce::String (feel.hits),
                                    juce::String (feel.doubled),
                                    juce::String (feel.far),
                                    juce::String (feel.softestVelocity) + "-" + juce::String (feel.hardestVelocity) };

            for (int field = 0; field < numParamsPerNote; ++field)
                row.add (juce::String (fieldOf (feel.settings, field)));

            // These four cells stand under the four headings added last; change both lists
            // together.
            row.addArray ({ nameOf (feel.shape), milliseconds (feel.crossValidatedMs),
                            milliseconds (feel.crossValidatedNoShiftMs),
                            milliseconds (feel.crossValidatedConstantMs) });
            table.addRow (row);
        }

        // Columns 0 and 1, the note and the drum, are text. With nothing learned the table is
        // skipped, so that no heading stands alone.
        auto text = summary.feel.learned.empty() ? juce::String() : table.format (0, 1);
        const auto left = summary.merged ? "left as the merged preset has it" : "left at the defaults";

        // The minimum is only quoted here; which notes fell short was decided before the summary
        // was handed over.
        for (const auto& [note, hits] : summary.feel.tooFewHits)
            text << noteName (note) << ": " << hits << (hits == 1 ? " hit" : " hits") << ", fewer than " << minimumHits
                 << ", " << left << "\n";

        for (const auto note : summary.notesNeverPlayed)
            text << noteName (note) << ": not played in the take, " << left << "\n";

        for (const auto& [note, hits] : summary.unpairedByNote)
            text << noteName (note) << ": " << hits << (hits == 1 ? " hit" : " hits")
                 << " with no counterpart in the reference, left out\n";

        return text;
    }
}
