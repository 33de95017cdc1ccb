#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace halvestra::editor
{
    /** Rows of cells, written with each column as wide as its widest cell, whatever the values:
        text columns aligned left, numbers right. */
    class TextTable
    {
    public:
        /** Columns from `firstText` to `lastText` hold text; the others numbers. */
        TextTable (int firstText, int lastText);

        void addRow (juce::StringArray cells);
        juce::String format() const;
        bool isEmpty() const noexcept { return rows.empty(); }

    private:
        int firstTextColumn, lastTextColumn;
        std::vector<juce::StringArray> rows;
    };
}
