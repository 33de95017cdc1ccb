/*
 * Compares withDecimals and percentOf with the same numbers spelled through JUCE.
 */
#include "learn/Decimal.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

// Learning's messages spell numbers as the host tool always has, through JUCE's own spelling.
TEST (Decimal, SpellsNumbersAsJuceStringsDo)
{
    // Includes values that round awkwardly: 0.125 lies halfway at two places, and 999.995 sits at
    // the edge of carrying into 1000.
    for (const auto number : { 0.0, 0.05, 0.125, 0.49999, 2.675, 108.65, 108.7, 999.995, -3.14159, -0.01, 1.0e6 + 0.5 })
        for (const auto places : { 1, 2, 3 })
            EXPECT_EQ (halvestra::learn::withDecimals (number, places), juce::String (number, places).toStdString())
                << number << " with " << places;

    // 1 of 8 is 12.5 %, a tie to round. A whole of 0 is divided as 1, so 5 of 0 reads 500 %.
    for (const auto& [part, whole] : { std::pair { 3, 4 }, { 1, 8 }, { 3, 8 }, { 5, 0 }, { 1, 3 }, { 2, 3 } })
        EXPECT_EQ (halvestra::learn::percentOf (part, whole),
                   (juce::String (juce::roundToInt (100.0 * part / std::max (1, whole))) + " %").toStdString())
            << part << " of " << whole;
}
