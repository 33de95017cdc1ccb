#pragma once

#include "learn/AudioSignal.h"
#include "learn/AudioSource.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <optional>
#include <vector>

namespace halvestra
{
    /** A recording to learn from: a stem of one drum or a loop of several. */
    struct RecordingFile
    {
        juce::File file;
        std::vector<int> notes; // a stem's one note; a loop's drums, low to high
        bool isLoop = false;
    };

    /** The longest recording learning reads, at any sample rate: what its header says is checked
        before any of it is read, so that a learn's memory stays bounded. */
    constexpr double longestRecordingMinutes = 20.0;

    /** A recording (WAV, AIFF, FLAC) as one channel, or nothing with `error` saying why. It is read
        in pieces: once `stop` is set it soon returns nothing. */
    std::optional<learn::AudioSignal> readRecording (const juce::File& file, juce::String& error,
                                                     const std::atomic<bool>* stop = nullptr);

    /** What the recordings hold: stems' hits (bleed between them marked) and loops' hits, each with
        its velocity on its drum's own scale or on `fixedScale`; or nothing with `error` saying why.
        Once `stop` is set it soon returns, with what is of no use. */
    std::optional<std::vector<learn::AudioSource>> hearRecordings (const std::vector<RecordingFile>& recordings,
                                                                   std::optional<learn::DecibelScale> fixedScale,
                                                                   juce::String& error,
                                                                   const std::atomic<bool>* stop = nullptr);

    /** Notes as a user writes them, "36" or "36,38,42" (each 0 to 127), or nothing where any item
        is not a note or there are none. */
    std::optional<std::vector<int>> parseNotes (const juce::String& text);

    /** Whether a file's name says it is a recording learning can read. */
    bool isRecordingFile (const juce::File& file);

    /** The recordings' file patterns, for a chooser: "*.wav;*.aif;*.aiff;*.flac". */
    juce::String recordingFilePatterns();
}
