#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace halvestra::host
{
    /** Reads a Standard MIDI File (format 0 or 1, whose tracks share one timeline); on failure
        `error` says why. `format`, if given, receives the file's format. */
    bool readMidiFile (const juce::File& file, juce::MidiFile& result, juce::String& error, int* format = nullptr);

    /** Writes a Standard MIDI File of a format (0: one track, 1: tracks in parallel) beside the
        target and then moves it over the target, so that a failed write leaves nothing half
        written; on failure `error` says why. */
    bool writeMidiFile (const juce::File& file, const juce::MidiFile& midi, juce::String& error, int format = 1);
}
