#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace halvestra::host
{
    /** Reads a Standard MIDI File; on failure `error` says why. */
    bool readMidiFile (const juce::File& file, juce::MidiFile& result, juce::String& error);

    /** Writes a Standard MIDI File beside the target and then moves it over the target, so that a
        failed write leaves nothing half written; on failure `error` says why. */
    bool writeMidiFile (const juce::File& file, const juce::MidiFile& midi, juce::String& error);
}
