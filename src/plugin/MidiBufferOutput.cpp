/*
 * Moves a block's staged MIDI events into the host's buffer.
 */
#include "MidiBufferOutput.h"

namespace halvestra
{
    void appendStagedEvents (juce::MidiBuffer& out, const StagedOutput& staged)
    {
        if (staged.isEmpty())
            return;

        if (out.isEmpty())
        {
            out.data.addArray (staged.data(), (int) staged.size());
            return;
        }

        // The buffer is kept sorted by sample position, which addEvent() sees to and a plain
        // append of the bytes could break.
        midiBufferLayout::forEachEvent (staged.data(), staged.size(),
                                        [&out] (int32_t sampleOffset, const uint8_t* bytes, size_t size)
                                        { out.addEvent (bytes, (int) size, sampleOffset); });
    }
}
