#include "MidiFiles.h"
#include "StagedFile.h"

namespace halvestra::host
{
    bool readMidiFile (const juce::File& file, juce::MidiFile& result, juce::String& error)
    {
        if (! file.existsAsFile())
        {
            error = "no such MIDI file: " + file.getFullPathName();
            return false;
        }

        juce::FileInputStream stream (file);

        if (! stream.openedOk())
        {
            error = "cannot read " + file.getFullPathName() + ": " + stream.getStatus().getErrorMessage();
            return false;
        }

        if (! result.readFrom (stream, true))
        {
            error = "not a Standard MIDI File: " + file.getFullPathName();
            return false;
        }

        return true;
    }

    bool writeMidiFile (const juce::File& file, const juce::MidiFile& midi, juce::String& error)
    {
        StagedFile staged (file);

        if (! staged.write ([&midi] (juce::OutputStream& stream) { return midi.writeTo (stream, 1); })
            || ! staged.moveIntoPlace())
        {
            error = "cannot write " + file.getFullPathName();
            return false;
        }

        return true;
    }
}
