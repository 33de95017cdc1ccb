#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace halvestra::host
{
    /** Writes a Standard MIDI File of a format (0: one track, 1: tracks in parallel) beside the
        target and then moves it over the target, so that a failed write leaves nothing half
        written; on failure `error` says why. */
    bool writeMidiFile (const juce::File& file, const juce::MidiFile& midi, juce::String& error, int format = 1);
}
