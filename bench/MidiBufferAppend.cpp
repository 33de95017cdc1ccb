#include "MidiBufferAppend.h"

#include <cstring>
#include <limits>

namespace halvestra
{
    void appendInOrder (juce::MidiBuffer& buffer, const uint8_t* bytes, int numBytes, int sampleOffset)
    {
        if (numBytes <= 0 || numBytes > (int) std::numeric_limits<uint16_t>::max())
        {
            buffer.addEvent (bytes, numBytes, sampleOffset);
            return;
        }

        // The buffer's layout: the offset, the size, then the bytes.
        auto& data = buffer.data;
        const auto start = data.size();
        data.insertMultiple (start, 0, (int) (sizeof (int32_t) + sizeof (uint16_t)) + numBytes);

        auto* d = data.begin() + start;
        juce::writeUnaligned<int32_t> (d, sampleOffset);
        d += sizeof (int32_t);
        juce::writeUnaligned<uint16_t> (d, (uint16_t) numBytes);
        d += sizeof (uint16_t);
        std::memcpy (d, bytes, (size_t) numBytes);
    }

    void appendInOrder (juce::MidiBuffer& buffer, const juce::MidiMessage& message, int sampleOffset)
    {
        appendInOrder (buffer, message.getRawData(), message.getRawDataSize(), sampleOffset);
    }
}
