#pragma once

#include <map>
#include <string>
#include <vector>

namespace halvestra::learn
{
    /** What learning reads from a Standard MIDI File: its timing, its first time signature and
        its note-ons, in ticks. */
    struct MidiTake
    {
        struct NoteOn
        {
            double tick = 0.0;
            int note = 0;
            int velocity = 1;
            int channel = 0; // 1 to 16; 0 for a hit heard in a recording, which has none
        };

        struct Tempo
        {
            double tick = 0.0;
            double secondsPerQuarter = 0.5;
        };

        /** As the file's header has it: ticks per quarter when positive; otherwise SMPTE timing,
            frames a second (negated) in the high byte and ticks a frame in the low one. */
        int timeFormat = 480;
        std::vector<Tempo> tempos; // in time order
        int beatsNumerator = 4;    // of the first time signature, or 4/4 without one
        int beatsDenominator = 4;
        std::vector<NoteOn> noteOns; // every note-on above velocity 0, track after track
        std::string name;            // the file's name, for messages
        std::string path;            // its full path, for messages

        // A take heard in recordings: where its tick 0 lies in them, and the file each note was heard in.
        double startSeconds = 0.0;
        std::map<int, std::string> fileOfNote;
    };
}
