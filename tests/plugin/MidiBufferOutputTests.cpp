// The one writer of the framework's MIDI buffer layout, held against the framework's own buffer
// (whichever JUCE it is built with): the same events give the same bytes, and what is staged reads
// back through the framework as it was written.

#include "engine/StagedOutput.h"
#include "plugin/MidiBufferOutput.h"

#include <gtest/gtest.h>

namespace
{
    struct Event
    {
        int offset;
        std::vector<uint8_t> bytes;
    };

    std::vector<Event> eventsOfEverySize()
    {
        std::vector<uint8_t> sysex (1000, 0x55);
        sysex.front() = 0xf0;
        sysex.back() = 0xf7;

        return { { 0, { 0xf8 } },                   // one byte
                 { 0, { 0xc3, 5 } },                // two
                 { 7, { 0x92, 60, 100 } },          // three
                 { 7, { 0xf0, 1, 2, 3, 4, 0xf7 } }, // a short system-exclusive message
                 { 63, sysex } };                   // a long one
    }

    std::vector<Event> readBack (const juce::MidiBuffer& buffer)
    {
        std::vector<Event> events;

        for (const auto metadata : buffer)
            events.push_back (
                { metadata.samplePosition, std::vector<uint8_t> (metadata.data, metadata.data + metadata.numBytes) });

        return events;
    }

    bool operator== (const Event& a, const Event& b)
    {
        return a.offset == b.offset && a.bytes == b.bytes;
    }
}

TEST (MidiBufferOutput, StagedEventsAreLaidOutAsTheFrameworksBufferLaysThemOut)
{
    juce::MidiBuffer framework;
    halvestra::StagedOutput staged;

    for (const auto& e : eventsOfEverySize())
    {
        framework.addEvent (e.bytes.data(), (int) e.bytes.size(), e.offset);
        staged.add (e.offset, e.bytes.data(), e.bytes.size());
    }

    ASSERT_EQ ((size_t) framework.data.size(), staged.size());
    EXPECT_EQ (std::memcmp (framework.data.getRawDataPointer(), staged.data(), staged.size()), 0);
}

TEST (MidiBufferOutput, AppendedEventsReadBackThroughTheFramework)
{
    halvestra::StagedOutput staged;

    for (const auto& e : eventsOfEverySize())
        staged.add (e.offset, e.bytes.data(), e.bytes.size());

    juce::MidiBuffer empty;
    halvestra::appendStagedEvents (empty, staged);
    EXPECT_TRUE (readBack (empty) == eventsOfEverySize()) << "copied into an empty buffer at once";

    // Into a buffer that holds events already, each goes to its place, after those at its sample.
    juce::MidiBuffer holding;
    const uint8_t clock[] = { 0xf8 };
    holding.addEvent (clock, 1, 7);
    halvestra::appendStagedEvents (holding, staged);

    auto expected = eventsOfEverySize();
    expected.insert (expected.begin() + 2, { 7, { 0xf8 } });
    EXPECT_TRUE (readBack (holding) == expected);
}
