/*
 * Turns a learn's summary into plain text. formatLearnReport() puts the learned notes in a table
 * and adds a line for each thing left out or worth knowing, most of them worded by the describe
 * functions. Those return their text without a line break, which the report adds, and some expect
 * their caller to have checked that there is something to say. Nothing is kept between calls: the
 * text depends on the arguments alone.
 */
#include "LearnReport.h"
#include "TextTable.h"
#include "model/ParamInfo.h"

#include <cmath>

namespace halvestra::editor
{
    juce::String noteName (int note)
    {
        // The 3 is the octave given to middle C, note 60, so note 38 becomes "D1 38". Another
        // octave here would shift the name of every note.
        return juce::MidiMessage::getMidiNoteName (note, true, true, 3) + " " + juce::String (note);
    }

    juce::String drumName (int note)
    {
        // JUCE returns null for a note that is no General MIDI drum, and a String made from null
        // is empty.
        return juce::String (juce::MidiMessage::getRhythmInstrumentName (note));
    }

    namespace
    {
        juce::String milliseconds (double ms)
        {
            return juce::String (ms, 2);
        }
    }

    juce::String describeRecording (const learn::LearnSummary::Recording& recording)
    {
        juce::StringArray notes;

        for (const auto note : recording.notes)
            notes.add (juce::String (note));

        auto text = juce::String (recording.name) + " (" + (notes.size() == 1 ? "note " : "notes ")
            + notes.joinIntoString (", ") + "): " + juce::String (recording.onsets) + " onsets, "
            + juce::String (recording.hits) + " hits";

        // Levels are given only where there are hits to take them from.
        if (recording.hits > 0)
            text << " at " << juce::String (recording.quietestDb, 1) << " to " << juce::String (recording.loudestDb, 1)
                 << " dB";

        if (recording.bleed > 0)
        {
            juce::StringArray sources;

            // Each entry pairs the name of a recording that bled into this one with the number of
            // onsets put down to it.
            for (const auto& [stem, count] : recording.bleedOf)
                sources.add (juce::String (count) + " from " + juce::String (stem));

            // A single source is named without its count, which the total already gives: ", 2 left
            // out as bleed from snare.wav". Several are listed with theirs: ", 5 left out as bleed
            // (3 from snare.wav, 2 from hats.wav)". The map's first entry is read only where there
            // is exactly one.
            text << ", " << recording.bleed << " left out as bleed "
                 << (sources.size() == 1 ? "from " + juce::String (recording.bleedOf.begin()->first)
                                         : "(" + sources.joinIntoString (", ") + ")");
        }

        if (recording.quiet > 0)
            text << ", " << recording.quiet << " too quiet to be hits";

        if (recording.unclear > 0)
            text << ", " << recording.unclear << " left out as unclear";

        return text;
    }

    juce::String describeChannels (const learn::ChannelChoice& channels)
    {
        juce::StringArray learned, leftOut;

        for (const auto channel : channels.learned)
            learned.add (juce::String (channel));

        for (const auto& [channel, notes] : channels.leftOut)
            leftOut.add (juce::String (channel) + " (" + juce::String (notes) + (notes == 1 ? " note)" : " notes)"));

        auto text = "channels: learned " + learned.joinIntoString (", ");

        // Where the channels were not asked for, the text says what the choice rests on. Channel 1
        // learned alone reads "channels: learned 1 (none plays on 10, the General MIDI drums);
        // --channels chooses".
        if (! channels.asked)
            text << (channels.learned.count (learn::drumChannel) != 0 ? " (General MIDI drums)"
                                                                      : " (none plays on 10, the General MIDI drums)");

        if (! leftOut.isEmpty())
            text << "; left out " << leftOut.joinIntoString (", ");

        return text + (channels.asked ? "" : "; --channels chooses");
    }

    juce::String describeFoundGrids (const std::vector<learn::MeasuredTake>& takes)
    {
        juce::StringArray found;

        // Takes whose grid was given are passed over. A lone take needs no name, while several are
        // told apart: "a.mid 1/16, b.mid 1/8t".
        for (const auto& take : takes)
            if (take.gridFound)
                found.add (takes.size() == 1 ? juce::String (take.grid) : take.name + " " + take.grid);

        // The report leaves the line out when this is empty.
        if (found.isEmpty())
            return {};

        return (takes.size() == 1 ? "grid: " : "grids: ") + found.joinIntoString (", ")
            + (takes.size() == 1 ? ", the one the take is played on" : ", the ones the takes are played on")
            + " (--grid chooses)";
    }

    juce::String describeShortTake (const learn::MeasuredTake& take)
    {
        // Does not check the number of bars itself; formatLearnReport() calls it only for takes
        // below `fewBars`.
        return juce::String (take.name) + ": " + juce::String (take.bars) + (take.bars == 1 ? " bar" : " bars")
            + ", fewer than " + juce::String (learn::fewBars) + ": its feel rests on few hits";
    }

    juce::String describeCommonLean (const learn::LearnSummary::CommonLean& lean)
    {
        // The sign of `mostMs` picks the word, and the numbers then go without theirs, rounded to
        // whole milliseconds: 49.6 and 69.2 read "late, by 50 to 69 ms".
        return juce::String ("every drum leans ") + (lean.mostMs < 0.0 ? "early" : "late") + ", by "
            + juce::String ((int) std::lround (std::abs (lean.leastMs))) + " to "
            + juce::String ((int) std::lround (std::abs (lean.mostMs)))
            + " ms: is the take's start (--start) or its reference off?";
    }

    juce::String formatLearnReport (const learn::LearnSummary& summary, int minimumHits, bool withSettings)
    {
        TextTable table (0, 1);
        juce::StringArray heading { "note", "drum", "hits", "doubled", "far", "velocity" };

        // The settings' columns sit between the velocities and the shape, in the heading as in
        // each row below. The two have to change together, or the values end up under the wrong
        // captions. The learning panel leaves these columns out.
        if (withSettings)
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

            // Goes by field number where the heading goes by `paramInfoTable`, so both need the
            // same order and count.
            if (withSettings)
                for (int field = 0; field < numParamsPerNote; ++field)
                    row.add (juce::String (fieldOf (feel.settings, field)));

            // Three errors side by side, for the chosen shape, for no shift at all and for one
            // constant shift, so a reader can see what the shape gains over the simpler answers.
            row.addArray ({ nameOf (feel.shape), milliseconds (feel.crossValidatedMs),
                            milliseconds (feel.crossValidatedNoShiftMs),
                            milliseconds (feel.crossValidatedConstantMs) });
            table.addRow (row);
        }

        // With no note learned the table is dropped, as it would be a heading without rows. The
        // lines below still follow.
        auto text = summary.feel.learned.empty() ? juce::String() : table.format();
        using OtherNotes = learn::LearnSummary::OtherNotes;
        // What happens to notes that were not learned depends on where the settings go, so the
        // caller's choice in `otherNotes` words it for the two loops below.
        const auto left = summary.otherNotes == OtherNotes::mergedPreset ? "left as the merged preset has it"
            : summary.otherNotes == OtherNotes::current                  ? "left as they are"
                                                                         : "left at the defaults";

        // With a minimum of 8, three hits on note 38 read "D1 38: 3 hits, fewer than 8, left as
        // they are".
        for (const auto& [note, hits] : summary.feel.tooFewHits)
            text << noteName (note) << ": " << hits << (hits == 1 ? " hit" : " hits") << ", fewer than " << minimumHits
                 << ", " << left << "\n";

        for (const auto note : summary.notesNeverPlayed)
            text << noteName (note) << ": not played in the take, " << left << "\n";

        // These hits are left out one by one, so a note can appear here and have its row in the
        // table as well.
        for (const auto& [note, hits] : summary.unpairedByNote)
            text << noteName (note) << ": " << hits << (hits == 1 ? " hit" : " hits")
                 << " with no counterpart in the reference, left out\n";

        for (const auto& recording : summary.recordings)
            text << describeRecording (recording) << "\n";

        if (const auto grids = describeFoundGrids (summary.takes); grids.isNotEmpty())
            text << grids << "\n";

        for (const auto& take : summary.takes)
            if (take.bars < learn::fewBars)
                text << describeShortTake (take) << "\n";

        if (summary.channels.isWorthSaying())
            text << describeChannels (summary.channels) << "\n";

        // Put last and marked as a warning, because a lean shared by every drum may come from a
        // wrong start or reference and not from the playing.
        if (summary.commonLean.has_value())
            text << "warning: " << describeCommonLean (*summary.commonLean) << "\n";

        return text;
    }
}
