#include "MidiFiles.h"
#include "StagedFile.h"

#include <cstring>

namespace halvestra::host
{
    bool readMidiFile (const juce::File& file, juce::MidiFile& result, juce::String& error, int* formatRead)
    {
        if (! file.existsAsFile())
        {
            error = "no such MIDI file: " + file.getFullPathName();
            return false;
        }

        juce::FileInputStream stream (file);
        juce::MemoryBlock data;

        if (! stream.openedOk() || (stream.readIntoMemoryBlock (data) == 0 && ! stream.getStatus().wasOk()))
        {
            error = "cannot read " + file.getFullPathName() + ": " + stream.getStatus().getErrorMessage();
            return false;
        }

        // A file that starts as one (or as one wrapped in RIFF) but does not read is damaged, not foreign.
        const auto startsAs = [&data] (const char* tag)
        { return data.getSize() >= 4 && std::memcmp (data.getData(), tag, 4) == 0; };

        if (! startsAs ("MThd") && ! startsAs ("RIFF"))
        {
            error = "not a Standard MIDI File: " + file.getFullPathName();
            return false;
        }

        juce::MemoryInputStream input (data, false);
        auto format = 0;

        // Only what the file holds: no note-offs made up for notes struck again before their own.
        if (! result.readFrom (input, false, &format))
        {
            error = "truncated or damaged MIDI file: " + file.getFullPathName();
            return false;
        }

        if (format == 2)
        {
            error = file.getFullPathName()
                + " is a format 2 MIDI file, whose tracks are separate patterns without a common timeline;"
                  " save it as format 0 or 1";
            return false;
        }

        if (formatRead != nullptr)
            *formatRead = format;

        return true;
    }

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
