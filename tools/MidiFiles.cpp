/*
 * Puts a MIDI file on disk in two steps, a staged write and then a move that is tried only once
 * the write succeeded.
 */
#include "MidiFiles.h"
#include "StagedFile.h"

namespace halvestra::host
{
    bool writeMidiFile (const juce::File& file, const juce::MidiFile& midi, juce::String& error, int format)
    {
        StagedFile staged (file);

        if (! staged.write ([&midi, format] (juce::OutputStream& stream) { return midi.writeTo (stream, format); })
            || ! staged.moveIntoPlace())
        {
            error = staged.getError();
            return false;
        }

        return true;
    }
}
