#pragma once

#include "AudioSource.h"
#include "MidiTake.h"

#include <optional>
#include <string>
#include <vector>

namespace halvestra::learn
{
    /** Where recordings stand in a song, which they cannot say themselves. */
    struct AudioTiming
    {
        std::optional<MidiTake> song; // a MIDI file of the same song: its tempo map and meter
        std::optional<double> bpm;    // or a steady tempo, in 4/4
        double startSeconds = 0.0;    // where the MIDI file's start, or bar 1, lies in the recordings
    };

    /** Why recordings cannot be placed with this timing, or an empty string. */
    std::string whyRecordingsCannotBePlaced (const AudioTiming& timing);

    /** Why heard recordings cannot be placed with this timing (its start lies beyond their end),
        or an empty string. */
    std::string whyHeardRecordingsCannotBePlaced (const std::vector<AudioSource>& sources, const AudioTiming& timing);

    /** The recordings as one take: each hit heard as a hit becomes a note-on where it lies on the
        timing's tempo map, at a resolution finer than a sample. */
    MidiTake takeOfRecordings (const std::vector<AudioSource>& sources, const AudioTiming& timing);
}
