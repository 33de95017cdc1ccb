#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <map>
#include <optional>
#include <vector>

namespace halvestra::host
{
    /** Why a hit is left out of what a take teaches. */
    enum class LeftOut
    {
        no,
        doubled, // another hit of the same drum belongs to the same line or counterpart (a flam, a drag)
        far      // too far from where it belonged to tell which line or counterpart that was
    };

    /** One note-on of a played take and how far from where it belonged it was played. */
    struct Hit
    {
        int note = 0;
        int velocity = 0;
        double seconds = 0.0;
        double offsetMs = 0.0; // positive when played late
        double tickMs = 0.0;   // the file's resolution where the hit stands: one tick, in milliseconds
        int bar = 0;           // which bar of the take (of which take, when several are learned as one)
        LeftOut leftOut = LeftOut::no;
    };

    /** The beats between two lines of a grid written as 1/4, 1/8, 1/16, 1/32, 1/8t or 1/16t. */
    std::optional<double> parseGrid (const juce::String& grid);

    /** The grids parseGrid knows, for a message: "1/4, 1/8, ... or 1/16t". */
    juce::String gridNames();

    /** How far from its line or counterpart, in a share of the step there, a hit may lie and still
        be paired safely. */
    constexpr double farShareOfStep = 0.3;

    /** Every note-on (velocity above 0) of a MIDI file, in seconds at the file's own tempo map. */
    std::vector<Hit> noteOnsOf (const juce::MidiFile& file);

    /** Each note-on against a line of a grid at the take's own tempo map: the line nearest to where
        the hit stands less its drum's typical offset, so that a drum played consistently early or
        late, even by nearly half a step, is measured as such. */
    struct GridPairing
    {
        std::vector<Hit> hits;
        double stepMs = 0.0;            // the grid's step at the take's first tempo
        double spreadShareOfStep = 0.0; // how wide the kept offsets spread (10th to 90th percentile), in steps
    };

    GridPairing hitsAgainstGrid (const juce::MidiFile& take, double beatsPerLine);

    struct ReferencePairing
    {
        std::vector<Hit> hits;
        std::map<int, int> unpairedByNote; // notes of the take the reference never plays, and how often
        double stepMs = 0.0;               // the reference part's typical step between onsets
        double bestShiftMs = 0.0;          // a shift of the reference that pairs clearly more hits, or 0
    };

    /** Each note-on against the reference's note-on of the same note number nearest in time. */
    ReferencePairing hitsAgainstReference (const juce::MidiFile& take, const juce::MidiFile& reference);

    /** Whether two files keep the same tempo, beat for beat. */
    bool haveSameTempoMap (const juce::MidiFile& a, const juce::MidiFile& b);

    /** Whether a file holds a tempo of its own (without one, 120 BPM is taken). */
    bool hasTempoEvent (const juce::MidiFile& file);
}
