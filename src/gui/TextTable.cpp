/*
 * Lays out rows of strings as plain text in two passes: the first finds each column's width over
 * all rows, the second pads the cells and joins them with two spaces.
 */
#include "TextTable.h"

#include <algorithm>

namespace halvestra::editor
{
    TextTable::TextTable (int firstText, int lastText)
        : firstTextColumn (firstText),
          lastTextColumn (lastText)
    {
    }

    void TextTable::addRow (juce::StringArray cells)
    {
        rows.push_back (std::move (cells));
    }

    juce::String TextTable::format() const
    {
        std::vector<int> widths;

        for (const auto& row : rows)
            for (int column = 0; column < row.size(); ++column)
            {
                // Rows may differ in length, so the list of widths grows to the longest one.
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
                // Columns count from 0 and both ends are included; a first column above the last
                // leaves no text column.
                const auto isText = column >= firstTextColumn && column <= lastTextColumn;
                line << (column > 0 ? "  " : "")
                     << (isText ? row[column].paddedRight (' ', width) : row[column].paddedLeft (' ', width));
            }

            // Trimming removes the padding after a final text cell.
            text << line.trimEnd() << "\n";
        }

        return text;
    }
}
