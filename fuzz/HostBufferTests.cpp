// The host's buffer a session fills holds what it was given: the framework's buffer steps from one
// event to the next by a 16-bit total of header and bytes, so an event of 65530 bytes or more makes
// it put a later event inside that one's bytes, and the buffer then reads past its end. A session
// sends no system-exclusive message longer than the framework steps over.

#include "HostSession.h"
#include "engine/MidiBufferLayout.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using halvestra::fuzz::HostSession;

namespace
{
    using Bytes = std::vector<uint8_t>;

    Bytes sysexOf (int numBytes)
    {
        Bytes sysex ((size_t) numBytes, 0x21);
        sysex.front() = 0xf0;
        sysex.back() = 0xf7;
        return sysex;
    }

    /** Whether the buffer's bytes hold exactly these events, in order, each within the buffer
        (read without the framework's iterator, which would run past a broken buffer's end). */
    bool holdsExactly (const juce::MidiBuffer& buffer, const std::vector<Bytes>& events)
    {
        namespace layout = halvestra::midiBufferLayout;
        const auto* data = buffer.data.begin();
        const auto size = (size_t) buffer.data.size();
        size_t at = 0, next = 0;

        while (at + layout::headerBytes <= size)
        {
            uint16_t length;
            std::memcpy (&length, data + at + sizeof (int32_t), sizeof (length));

            if (at + layout::bytesFor (length) > size || next == events.size()
                || events[next] != Bytes (data + at + layout::headerBytes, data + at + layout::bytesFor (length)))
                return false;

            at += layout::bytesFor (length);
            ++next;
        }

        return at == size && next == events.size();
    }

    /** A host's buffer as a session fills it: a long message, then a note at the same sample. */
    juce::MidiBuffer longSysexThenANote (const Bytes& sysex, const Bytes& note)
    {
        juce::MidiBuffer buffer;
        buffer.addEvent (sysex.data(), (int) sysex.size(), 5);
        buffer.addEvent (note.data(), (int) note.size(), 5);
        return buffer;
    }
}

TEST (HostBuffer, HoldsTheLongestSysexASessionSendsAndTheEventsAfterIt)
{
    const Bytes note { 0x90, 60, 100 };
    const auto longest = sysexOf (HostSession::longestSysex);
    EXPECT_TRUE (holdsExactly (longSysexThenANote (longest, note), { longest, note }));

    // The length the campaign found: the note lands four bytes into the message's header.
    const auto tooLong = sysexOf (65534);
    EXPECT_FALSE (holdsExactly (longSysexThenANote (tooLong, note), { tooLong, note }));
}
