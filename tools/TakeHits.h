#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <map>
#include <optional>
#include <vector>

namespace halvestra::host
{
    /** One note-on of a played take and how far from where it belonged it was played. */
    struct Hit
    {
        int note = 0;
        int velocity = 0;
        double seconds = 0.0;
        double offsetMs = 0.0; // positive when played late
        double tickMs = 0.0;   // the file's resolution where the hit stands: one tick, in milliseconds
    };

    /** The beats between two lines of a grid written as 1/4, 1/8, 1/16, 1/32, 1/8t or 1/16t. */
    std::optional<double> parseGrid (const juce::String& grid);

    /** The grids parseGrid knows, for a message: "1/4, 1/8, ... or 1/16t". */
    juce::String gridNames();

    /** Every note-on (velocity above 0) of a MIDI file, in seconds at the file's own tempo map. */
    std::vector<Hit> noteOnsOf (const juce::MidiFile& file);

    /** Each note-on against the nearest line of a grid at the take's own tempo map. */
    std::vector<Hit> hitsAgainstGrid (const juce::MidiFile& take, double beatsPerLine);

    struct ReferencePairing
    {
        std::vector<Hit> hits;
        std::map<int, int> unpairedByNote; // notes of the take the reference never plays, and how often
    };

    /** Each note-on against the reference's note-on of the same note number nearest in time. */
    ReferencePairing hitsAgainstReference (const juce::MidiFile& take, const juce::MidiFile& reference);
}
