/*
 * Grows a MidiBuffer's raw byte array by one event record and fills that record in place.
 */
#include "MidiBufferAppend.h"
#include "engine/MidiBufferLayout.h"

namespace halvestra::bench
{
    void appendInOrder (juce::MidiBuffer& buffer, const juce::MidiMessage& message, int sampleOffset)
    {
        const auto* bytes = message.getRawData();
        const auto size = (size_t) message.getRawDataSize();
        auto& data = buffer.data;
        const auto start = data.size();
        // Growing may move the storage, so begin() is only taken afterwards.
        data.insertMultiple (start, 0, (int) midiBufferLayout::bytesFor (size));
        midiBufferLayout::write (data.begin() + start, sampleOffset, bytes, size);
    }
}
