#include "LearnReport.h"
#include "model/ParamInfo.h"

namespace halvestra::host
{
    namespace
    {
        juce::String column (const juce::String& text, int width)
        {
            return text.paddedLeft (' ', width);
        }

        juce::String noteName (int note)
        {
            return juce::MidiMessage::getMidiNoteName (note, true, true, 3) + " " + juce::String (note);
        }
    }

    juce::String formatLearnReport (const LearnSummary& summary, int minimumHits)
    {
        juce::String text;
        text << column ("note", 9) << column ("hits", 6) << column ("velocity", 10);

        for (const auto& info : paramInfoTable)
            text << column (info.caption, 6);

        text << column ("rms ms", 9) << column ("after", 7) << "\n";

        for (const auto& feel : summary.feel.learned)
        {
            text << column (noteName (feel.note), 9) << column (juce::String (feel.hits), 6)
                 << column (juce::String (feel.softestVelocity) + "-" + juce::String (feel.hardestVelocity), 10);

            for (int field = 0; field < numParamsPerNote; ++field)
                text << column (juce::String (fieldOf (feel.settings, field)), 6);

            text << column (juce::String (feel.rmsBeforeMs, 2), 9) << column (juce::String (feel.rmsAfterMs, 2), 7)
                 << "\n";
        }

        for (const auto& [note, hits] : summary.feel.tooFewHits)
            text << noteName (note) << ": " << hits << (hits == 1 ? " hit" : " hits") << ", fewer than " << minimumHits
                 << ", left at the defaults\n";

        for (const auto note : summary.notesNeverPlayed)
            text << noteName (note) << ": not played in the take, left at the defaults\n";

        for (const auto& [note, hits] : summary.unpairedByNote)
            text << noteName (note) << ": " << hits << (hits == 1 ? " hit" : " hits")
                 << " with no counterpart in the reference, left out\n";

        return text;
    }
}
