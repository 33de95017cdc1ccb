/*
 * Turns finished take checks into text: a line per take, a summary over all of them and a CSV
 * table. The three read their errors through one placements list, which keeps labels, columns and
 * sums in the same order. Nothing is measured here; roots are taken from the stored squared sums
 * only when a number is printed. In the per-take output, a check that carries a problem shows its
 * text instead of error figures.
 */
#include "HeldOutReport.h"
#include "gui/LearnReport.h"
#include "gui/TextTable.h"

#include <optional>

namespace halvestra::host
{
    namespace
    {
        juce::String ms (double value)
        {
            return juce::String (value, 2);
        }

        // The order is relied on elsewhere: drumTable's headings and the CSV header name the
        // no-shift, mean and learned columns by hand, so a change here must be made there too.
        const std::pair<const char*, double PlacementErrors::*> placements[] = {
            { "no shift", &PlacementErrors::noShift },
            { "drum mean", &PlacementErrors::drumMean },
            { "learned", &PlacementErrors::learned },
        };

        juce::String describeErrors (const PlacementErrors& errors)
        {
            juce::StringArray parts;

            for (const auto& [name, sum] : placements)
                parts.add (juce::String (name) + " " + ms (errors.rmsMs (sum)) + " ms");

            return parts.joinIntoString (", ");
        }

        /** Over every take checked, per drum: the errors and how many takes learned each shape. */
        struct DrumTotals
        {
            PlacementErrors errors;
            std::map<learn::FeelShape, int> shapes;
        };

        juce::String drumTable (const std::vector<TakeCheck>& checks)
        {
            // Keyed by note number, so rows come out in ascending order. A drum that learned a
            // shape but had no hit judged still gets a row, with 0 hits.
            std::map<int, DrumTotals> drums;

            for (const auto& check : checks)
            {
                for (const auto& [note, errors] : check.byNote)
                    drums[note].errors.add (errors);

                for (const auto& [note, shape] : check.shapes)
                    ++drums[note].shapes[shape];
            }

            editor::TextTable table (0, 1);
            juce::StringArray heading { "note", "drum", "hits", "none ms", "mean ms", "learned ms" };

            for (const auto shape : learn::allShapes)
                heading.add (learn::nameOf (shape));

            table.addRow (heading);

            for (const auto& [note, drum] : drums)
            {
                juce::StringArray row { editor::noteName (note), editor::drumName (note),
                                        juce::String (drum.errors.hits) };

                for (const auto& placement : placements)
                    row.add (ms (drum.errors.rmsMs (placement.second)));

                for (const auto shape : learn::allShapes)
                    row.add (juce::String (drum.shapes.count (shape) != 0 ? drum.shapes.at (shape) : 0));

                table.addRow (row);
            }

            return table.format();
        }

        // Quotes a field only when it holds a comma, a quote or a line feed, and doubles the
        // quotes inside: a "b".mid becomes "a ""b"".mid".
        std::string csvField (const juce::String& text)
        {
            if (! text.containsAnyOf (",\"\n"))
                return text.toStdString();

            return ("\"" + text.replace ("\"", "\"\"") + "\"").toStdString();
        }
    }

    juce::String describeTakeCheck (const TakeCheck& check)
    {
        if (check.problem.isNotEmpty())
            return check.name + ": not checked: " + check.problem;

        return check.name + ": " + check.grid + ", " + juce::String (check.bars) + " bars, "
            + juce::String (check.errors.hits) + " hits judged: " + describeErrors (check.errors);
    }

    juce::String summariseTakeChecks (const std::vector<TakeCheck>& checks)
    {
        PlacementErrors total;
        juce::StringArray notChecked;
        auto checked = 0, worse = 0;

        for (const auto& check : checks)
        {
            if (check.problem.isNotEmpty())
            {
                notChecked.add (describeTakeCheck (check));
                continue;
            }

            ++checked;
            // Squared sums are added, so takes weigh by their hits: 100 hits at 10 ms and 300 at
            // 20 ms give the root of 130000 / 400, 18.03 ms, not the 15 ms midway. The count of
            // worse takes treats them alike whatever their hits.
            total.add (check.errors);
            worse += check.errors.learnedIsWorse (worseMargin) ? 1 : 0;
        }

        juce::String text;
        text << "takes checked: " << checked << " of " << (int) checks.size() << "\n";

        for (const auto& line : notChecked)
            text << "  " << line << "\n";

        if (checked == 0)
            return text;

        text << "hits judged: " << total.hits << "\n"
             << "RMS error over all hits: " << describeErrors (total) << "\n"
             << "takes on which the learned feel lands more than " << juce::roundToInt (worseMargin * 100)
             << " % further off than the better of no shift and the drum mean: " << worse << " of " << checked << "\n"
             << drumTable (checks);
        return text;
    }

    std::string takeChecksTable (const std::vector<TakeCheck>& checks)
    {
        std::string table = "take,note,grid,bars,hits,no_shift_ms,drum_mean_ms,learned_ms,shape,mean_offset_ms,"
                            "learned_shift_ms,problem\n";

        // The cells must follow the header's order. Only the take's name and the problem go
        // through csvField; those between are joined as they are, so they must hold no comma,
        // quote or line break.
        const auto addRow = [&table] (const TakeCheck& check, const juce::String& note, const PlacementErrors& errors,
                                      const juce::String& shape, std::optional<double> meanOffsetMs)
        {
            juce::StringArray cells { note, check.grid, juce::String (check.bars), juce::String (errors.hits) };
            const auto checked = check.problem.isEmpty();

            // Blank cells mark a take that was not checked, as 0.00 would look like a measured
            // result.
            for (const auto& placement : placements)
                cells.add (checked ? ms (errors.rmsMs (placement.second)) : juce::String());

            cells.add (shape);
            cells.add (meanOffsetMs.has_value() ? ms (*meanOffsetMs) : juce::String());
            // A signed mean, positive when the learned feel moved the hits later on the whole; the
            // test on hits avoids dividing by zero.
            cells.add (checked && errors.hits > 0 ? ms (errors.learnedShiftMs / errors.hits) : juce::String());
            table += csvField (check.name) + "," + cells.joinIntoString (",").toStdString() + ","
                + csvField (check.problem) + "\n";
        };

        for (const auto& check : checks)
        {
            addRow (check, "all", check.errors, {}, {});

            // byNote is filled while judging, so a take that failed earlier gets its "all" row and
            // no others. A drum judged without a learned shape is listed as default, and a missing
            // mean stays blank to tell it from an offset of 0.
            for (const auto& [note, errors] : check.byNote)
            {
                const auto shape = check.shapes.find (note);
                const auto mean = check.meanOffsetMs.find (note);
                addRow (check, juce::String (note), errors,
                        shape != check.shapes.end() ? nameOf (shape->second) : "default",
                        mean != check.meanOffsetMs.end() ? std::optional<double> (mean->second) : std::nullopt);
            }
        }

        return table;
    }
}
