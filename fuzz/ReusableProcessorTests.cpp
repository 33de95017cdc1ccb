// A processor put back by ReusableProcessor plays a session as a fresh one does, event for event,
// whatever it played before: otherwise the session target's findings would depend on the inputs
// before them, and could not be replayed alone.

#include "HostSession.h"
#include "ProcessorProbe.h"
#include "ReusableProcessor.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

using halvestra::fuzz::HostSession;
using halvestra::fuzz::ReusableProcessor;
using halvestra::fuzz::SessionEvent;

namespace
{
    // The bytes come from the caller's generator, which moves on with each call, so successive
    // sessions differ while a fixed seed repeats the whole series.
    std::vector<uint8_t> randomSession (std::mt19937& random, size_t size)
    {
        std::uniform_int_distribution<int> byte (0, 255);
        std::vector<uint8_t> bytes (size);

        for (auto& b : bytes)
            b = (uint8_t) byte (random);

        return bytes;
    }

    // Copies of what a session left behind, since the HostSession that owns the originals ends
    // with play().
    struct Played
    {
        std::string brokenPromise;
        std::vector<SessionEvent> events;
    };

    Played play (const std::vector<uint8_t>& session, HalvestraAudioProcessor& processor)
    {
        FuzzedDataProvider input (session.data(), session.size());
        HostSession host (input, processor);
        host.run();
        // A kept session reports nullptr, which must not reach std::string's constructor, so it
        // becomes the empty string the tests compare with.
        return { host.getBrokenPromise() != nullptr ? host.getBrokenPromise() : "", host.getEventsOut() };
    }

    Played playFresh (const std::vector<uint8_t>& session)
    {
        HalvestraAudioProcessor fresh;
        return play (session, fresh);
    }

    /** Leaves the processor as a session that stopped halfway would: every setting away from its
        default, notes in flight far ahead, at a rate of its own. */
    void leaveMidSession (HalvestraAudioProcessor& processor)
    {
        // A local object the processor only points to, so the play head has to be unset again
        // before this function returns.
        halvestra::host::HostPlayHead slowest (1.0);
        processor.setPlayHead (&slowest);
        processor.setRateAndBufferSizeDetails (96000.0, 256);
        processor.prepareToPlay (96000.0, 256);
        processor.setSync ({ true, 400 });
        processor.setRepeat ({ true, 7 });

        for (auto* parameter : processor.getParameters())
            parameter->setValueNotifyingHost (0.9f);

        processor.setSync ({ false, 400 });

        juce::AudioBuffer<float> audio (2, 256);
        juce::MidiBuffer midi;

        // Thirty note-ons, keys 30 to 59, each at the sample offset equal to its key number, so
        // all fall inside the 256-sample block.
        for (uint8_t key = 30; key < 60; ++key)
        {
            const uint8_t noteOn[] = { 0x90, key, 100 };
            midi.addEvent (noteOn, 3, key);
        }

        processor.processBlock (audio, midi);
        processor.setPlayHead (nullptr);
        // Guards the test itself: with nothing left in flight, the later check that clean()
        // empties the queue would prove nothing.
        ASSERT_GT (halvestra::test::ProcessorProbe::getNumScheduledMessages (processor), 0u);
    }
}

TEST (ReusableProcessor, PlaysEachSessionAsAFreshProcessorDoesAfterOthers)
{
    ReusableProcessor reusable;
    std::mt19937 random (1154);
    std::uniform_int_distribution<size_t> size (16, 6000);

    // The same reusable processor plays all forty sessions, so each one after the first runs on
    // whatever its predecessors left, while the expected result always comes from a new processor.
    for (int i = 0; i < 40; ++i)
    {
        const auto session = randomSession (random, size (random));
        const auto fresh = playFresh (session);
        const auto reused = play (session, reusable.clean());

        EXPECT_EQ (fresh.brokenPromise, "") << "session " << i;
        EXPECT_EQ (reused.brokenPromise, "") << "session " << i;
        // Compared apart from the contents so that a failure prints both counts. Event equality
        // covers bytes, position and bypass, but not latency.
        EXPECT_EQ (fresh.events.size(), reused.events.size()) << "session " << i;
        EXPECT_TRUE (fresh.events == reused.events) << "session " << i;
    }
}

TEST (ReusableProcessor, PutsBackAProcessorLeftMidSession)
{
    std::mt19937 random (36);
    const auto session = randomSession (random, 4096);
    const auto fresh = playFresh (session);

    ReusableProcessor reusable;
    // The first clean() only hands out the processor to be disturbed; the second is the one under
    // test.
    leaveMidSession (reusable.clean());
    auto& processor = reusable.clean();

    // Checked before the session is played, because preparing and playing would change these
    // settings.
    EXPECT_EQ (halvestra::test::ProcessorProbe::getNumScheduledMessages (processor), 0u);
    EXPECT_FALSE (processor.getSync().on);
    EXPECT_FALSE (processor.getRepeat().on);

    const auto reused = play (session, processor);
    EXPECT_EQ (reused.brokenPromise, "");
    EXPECT_TRUE (fresh.events == reused.events);
}
