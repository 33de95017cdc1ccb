#pragma once

#include "AudioTakeFile.h"
#include "learn/AudioTake.h"
#include "learn/MidiTake.h"
#include "learn/TakeMeasurement.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <optional>

namespace halvestra
{
    /** Reads a Standard MIDI File (format 0 or 1, whose tracks share one timeline) as it is; on
        failure `error` says why. `format`, if given, receives the file's format. */
    bool readMidiFile (const juce::File& file, juce::MidiFile& result, juce::String& error, int* format = nullptr);

    /** What learning reads of a MIDI file, named after the file it came from. */
    learn::MidiTake takeOf (const juce::MidiFile& midi, const juce::File& source = {});

    /** A MIDI file read as a take, or nothing with `error` saying why. */
    std::optional<learn::MidiTake> readTake (const juce::File& file, juce::String& error);

    /** The files of a learning request: MIDI takes and recordings (all of them one take), against a
        grid or (one take) an on-grid reference. */
    struct TakeFiles
    {
        juce::Array<juce::File> takes;
        std::vector<RecordingFile> recordings;
        juce::File reference;   // none: against the grid
        juce::String grid;      // empty: the grid each take is played on (see learn::findGrid)
        std::set<int> notes;    // empty: every note
        std::set<int> channels; // empty: channel 10 where a take has notes there, else every channel

        // Where the recordings stand: a MIDI file of the song (or the reference), or a steady tempo.
        juce::File tempoMap;
        std::optional<double> bpm;
        double startSeconds = 0.0;
        std::optional<learn::DecibelScale> velocityScale;
    };

    /** Reads the request's files, each take in turn, the reference after the first, then the
        recordings as one take more, or nothing with `error` saying why: a request that cannot be
        measured, a file that cannot be read, or recordings without a tempo, without onsets or
        ending before their start.
        `recordings`, if given, receives what the recordings held. Once `stop` is set it soon
        returns, with what is of no use. */
    std::optional<learn::MeasurementRequest> readTakeFiles (const TakeFiles& files, juce::String& error,
                                                            std::vector<learn::AudioSource>* recordings = nullptr,
                                                            const std::atomic<bool>* stop = nullptr);
}
