// The processor's way with incoming events: each is delayed by the delay model, queued and
// written out when it falls due, block by block on the plug-in's own clock.

#include "ProcessorProbe.h"
#include "TestSupport.h"
#include "plugin/PluginProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>

using namespace halvestra::test;

namespace
{
    // Velocity 100 adds no offset under default settings, so with a tempo this note is due exactly
    // one beat after it arrives, and without one it is due at once.
    const auto noteOn60 = juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100);
}

// Positions in the output are counted on the processor's own clock, not from the start of the
// block. The event arrives at clock 100 in a block without samples, stays queued, and leaves in
// the next block, which also starts at 100, so 100 is expected and not 0.
TEST (Scheduler, ZeroLengthBlockLeavesTheClockAlone)
{
    HalvestraAudioProcessor processor;
    prepare (processor, nullptr, 48000.0);

    processBlock (processor, 100);
    EXPECT_EQ (ProcessorProbe::getCurrentSamplePosition (processor), 100);
    // With no tempo and default settings the event is due at once, but an empty block has no room for it.
    EXPECT_TRUE (processBlock (processor, 0, { { 0, noteOn60 } }).empty());
    EXPECT_EQ (ProcessorProbe::getCurrentSamplePosition (processor), 100);

    const auto out = processBlock (processor, 10);
    ASSERT_EQ (out.size(), 1u);
    EXPECT_EQ (out[0].position, 100);
}

// A beat at the test play head's tempo is half a second, which is 24000 samples at 48 kHz. Each
// event must come out with its bytes unchanged and its position moved by exactly that much, for
// example 511 to 24511.
TEST (Scheduler, EveryKindOfEventIsDelayedOneBeat)
{
    HalvestraAudioProcessor processor;
    TestPlayHead playHead;
    prepare (processor, &playHead, 48000.0);

    const juce::uint8 sysexData[] = { 0x7d, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 };
    // Two events share offset 7 on purpose. They fall due on the same sample and are compared by
    // index below, so the queue has to keep their order of arrival. The last event sits on the
    // final sample of the 512-sample block.
    const std::vector<std::pair<int, juce::MidiMessage>> events {
        { 3, juce::MidiMessage::noteOn (2, 38, (juce::uint8) 90) },
        { 7, juce::MidiMessage::controllerEvent (2, 11, 64) },
        { 7, juce::MidiMessage::pitchWheel (16, 12345) },
        { 100, juce::MidiMessage::channelPressureChange (5, 77) },
        { 200, juce::MidiMessage::aftertouchChange (5, 38, 12) },
        { 300, juce::MidiMessage::programChange (9, 33) },
        { 400, juce::MidiMessage::createSysExMessage (sysexData, (int) sizeof (sysexData)) },
        { 511, juce::MidiMessage::noteOff (2, 38, (juce::uint8) 0) },
    };

    EXPECT_TRUE (processBlock (processor, 512, events).empty());

    std::vector<OutEvent> out;

    // The last event is due at 24511, and running on to at least 25024 leaves room for a late or
    // repeated event to appear and upset the count.
    while (ProcessorProbe::getCurrentSamplePosition (processor) < 24000 + 1024)
        for (auto& e : processBlock (processor, 512))
            out.push_back (e);

    // This has to be an ASSERT, because the loop below indexes the output by the number of events
    // sent.
    ASSERT_EQ (out.size(), events.size());

    for (size_t i = 0; i < events.size(); ++i)
    {
        EXPECT_TRUE (sameBytes (out[i].message, events[i].second)) << i;
        EXPECT_EQ (out[i].position, events[i].first + 24000) << i;
    }
}

// Bypass changes the route of new events only. The two events queued beforehand keep their due
// positions of 24100 and 24200, which can hold only if bypassed blocks advance the clock as others
// do.
TEST (Scheduler, WhileBypassedEventsPassAtOnceAndTheQueueRunsOn)
{
    HalvestraAudioProcessor processor;
    TestPlayHead playHead;
    prepare (processor, &playHead, 48000.0);

    const juce::uint8 sysexData[] = { 0x7d, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 };
    const auto sysex = juce::MidiMessage::createSysExMessage (sysexData, (int) sizeof (sysexData));
    const auto noteOff60 = juce::MidiMessage::noteOff (1, 60);
    const auto controller = juce::MidiMessage::controllerEvent (1, 11, 64);
    const auto pitchBend = juce::MidiMessage::pitchWheel (1, 12345);

    processBlock (processor, 512, { { 100, noteOn60 }, { 200, controller } });

    // Bypassed: what comes leaves in its own block, at its own sample; the note-off of a note
    // still queued waits for it.
    const auto bypassed = processBlock (processor, 512, { { 10, pitchBend }, { 20, noteOff60 }, { 30, sysex } }, true);
    // Three events went in and two come out. The missing one is the note-off for note 60, whose
    // note-on is still waiting for position 24100.
    ASSERT_EQ (bypassed.size(), 2u);
    EXPECT_TRUE (sameBytes (bypassed[0].message, pitchBend));
    EXPECT_EQ (bypassed[0].position, 512 + 10);
    EXPECT_TRUE (sameBytes (bypassed[1].message, sysex));
    EXPECT_EQ (bypassed[1].position, 512 + 30);

    std::vector<OutEvent> out;

    // The last argument is worked out anew for each block, so blocks that start before 12000 are
    // bypassed and later ones are not. Bypass therefore ends well before the first queued event is
    // due, and the queue has to survive the change back.
    while (ProcessorProbe::getCurrentSamplePosition (processor) < 24000 + 1024)
        for (auto& e : processBlock (processor, 512, {}, ProcessorProbe::getCurrentSamplePosition (processor) < 12000))
            out.push_back (e);

    ASSERT_EQ (out.size(), 3u);
    EXPECT_TRUE (sameBytes (out[0].message, noteOn60));
    EXPECT_EQ (out[0].position, 24100);
    // The note-off came at 532 in a bypassed block. Sent on at once it would have preceded its
    // note-on and left the note hanging, so it takes the note-on's position and follows it.
    EXPECT_TRUE (sameBytes (out[1].message, noteOff60));
    EXPECT_EQ (out[1].position, 24100) << "right after its note-on";
    EXPECT_TRUE (sameBytes (out[2].message, controller));
    EXPECT_EQ (out[2].position, 24200);
}

TEST (Scheduler, C1ModeUsesNote36sSettingsAndKeepsTheNoteNumber)
{
    HalvestraAudioProcessor processor;
    TestPlayHead playHead;
    // Velocity 100 lies exactly on this record's centre, so the offset is the full 10 ms, or 480
    // samples at 48 kHz. Note 60 keeps its defaults, and a lookup under the played note would give
    // 24000 instead of 24480.
    setNoteParameters (processor, 36, record().center (100, 10));
    setParameter (processor, "c1ModeChoice", 2);
    prepare (processor, &playHead, 48000.0);

    processBlock (processor, 512, { { 0, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100) } });

    std::vector<OutEvent> out;

    // The clock limit ends the loop if the event never leaves, and the size check then reports it.
    while (out.empty() && ProcessorProbe::getCurrentSamplePosition (processor) < 48000)
        out = processBlock (processor, 512);

    ASSERT_EQ (out.size(), 1u);
    EXPECT_EQ (out[0].message.getNoteNumber(), 60);
    EXPECT_EQ (out[0].position, 24000 + 480);
}

TEST (Scheduler, ANoteOffNeverLeavesBeforeItsNoteOn)
{
    // Loud notes are late, soft ones early: a soft note-off right after a loud
    // note-on would overtake it without the per-key order.
    HalvestraAudioProcessor processor;
    TestPlayHead playHead;
    // At 48 kHz 150 ms is 7200 samples. The note-on with velocity 127 is due at 24000 + 7200 =
    // 31200. The note-off with velocity 1 would be due at 10 + 24000 - 7200 = 16810 and the second
    // note-on at 16820, so both have to wait for the first.
    setNoteParameters (processor, 38, record().high (127, 150).low (1, -150));
    prepare (processor, &playHead, 48000.0);

    const auto on = juce::MidiMessage::noteOn (1, 38, (juce::uint8) 127);
    const auto off = juce::MidiMessage::noteOff (1, 38, (juce::uint8) 1);
    const auto reStruck = juce::MidiMessage::noteOn (1, 38, (juce::uint8) 1);

    processBlock (processor, 512, { { 0, on }, { 10, off }, { 20, reStruck } });

    std::vector<OutEvent> out;

    while (ProcessorProbe::getCurrentSamplePosition (processor) < 48000)
        for (auto& e : processBlock (processor, 512))
            out.push_back (e);

    ASSERT_EQ (out.size(), 3u);
    EXPECT_TRUE (out[0].message.isNoteOn() && out[0].message.getVelocity() == 127);
    EXPECT_TRUE (out[1].message.isNoteOff());
    EXPECT_TRUE (out[2].message.isNoteOn() && out[2].message.getVelocity() == 1);
    EXPECT_EQ (out[0].position, 24000 + 7200);
    EXPECT_EQ (out[1].position, out[0].position) << "held back to its note-on, not further";
    // All three share one position, so the checks by index above also prove that equal positions
    // keep the order of arrival.
    EXPECT_EQ (out[2].position, out[0].position);
}

// Only the order within each key is checked here, not the positions, so the test holds whatever
// random offsets the delay model draws.
TEST (Scheduler, PerKeyOrderHoldsForRandomisedDelaysOverManyNotes)
{
    HalvestraAudioProcessor processor;
    TestPlayHead playHead;
    juce::Random random (7);

    // With a gain of 300 percent the curve and the random part together reach from (-150 - 150) *
    // 3 = -900 ms to 900 ms. That is far more than the distance between neighbouring events, so
    // keys would often be overtaken if nothing held them back.
    for (int note = 0; note < 128; ++note)
        setNoteParameters (processor, note,
                           record().high (127, 150).center (64, 0).low (1, -150).randomBetween (-150, 150).gain (300));

    prepare (processor, &playHead, 48000.0);

    std::map<int, std::vector<int>> sentPerKey, receivedPerKey;
    int serial = 0;

    for (int block = 0; block < 400; ++block)
    {
        std::vector<std::pair<int, juce::MidiMessage>> events;

        for (int i = random.nextInt (8); --i >= 0;)
        {
            const auto channel = random.nextInt ({ 1, 3 });
            // The upper end of a juce::Range is exclusive, so this gives notes 36 to 39 on
            // channels 1 and 2. Eight keys share the whole stream, which makes repeated hits on
            // one key frequent.
            const auto note = random.nextInt ({ 36, 40 });
            // The velocity byte carries a serial number so each key's order can be read back.
            const auto velocity = (juce::uint8) (1 + (serial++ % 127));
            // The velocity stays within 1 to 127. With 0, JUCE would count a note-on as a
            // note-off, and the mark added for note-ons below would be wrong.
            auto message = random.nextBool() ? juce::MidiMessage::noteOn (channel, note, velocity)
                                             : juce::MidiMessage::noteOff (channel, note, velocity);
            events.emplace_back (random.nextInt (128), message);
        }

        // The sort must be stable: events on the same sample keep the order they were made in, and
        // that order is what the sent lists record.
        std::stable_sort (events.begin(), events.end(), [] (auto& a, auto& b) { return a.first < b.first; });

        // Channel times 128 plus note is unique for each key, as notes stay below 128. Adding 1000
        // tells a note-on from a note-off with the same velocity, which is at most 127.
        for (auto& [offset, message] : events)
            sentPerKey[message.getChannel() * 128 + message.getNoteNumber()].push_back (
                message.getVelocity() + (message.isNoteOn() ? 1000 : 0));

        for (auto& e : processBlock (processor, 128, events))
            receivedPerKey[e.message.getChannel() * 128 + e.message.getNoteNumber()].push_back (
                e.message.getVelocity() + (e.message.isNoteOn() ? 1000 : 0));
    }

    // Events still queued after the last block are let out here, as the comparison needs the
    // complete stream.
    while (ProcessorProbe::getNumScheduledMessages (processor) > 0)
        for (auto& e : processBlock (processor, 512))
            receivedPerKey[e.message.getChannel() * 128 + e.message.getNoteNumber()].push_back (
                e.message.getVelocity() + (e.message.isNoteOn() ? 1000 : 0));

    // Comparing whole maps also catches an event that was lost, doubled or given to another key,
    // not just a wrong order.
    EXPECT_EQ (receivedPerKey, sentPerKey);
}

TEST (Scheduler, EventsQueuedAcrossPrepareKeepTheirRemainingTime)
{
    HalvestraAudioProcessor processor;
    TestPlayHead playHead;
    prepare (processor, &playHead, 48000.0);

    // This empty block moves the clock off zero, so the remaining time cannot be mistaken for the
    // due position itself.
    processBlock (processor, 512);
    processBlock (processor, 512, { { 100, noteOn60 } }); // arrives at 612, due at 24612
    processBlock (processor, 512);                        // clock 1536: 23076 samples still to wait
    ASSERT_EQ (ProcessorProbe::getNumScheduledMessages (processor), 1u);

    // The rate doubles while the event waits. What must be kept is the time, 23076 / 48000 =
    // 480.75 ms, and not the number of samples.
    processor.setRateAndBufferSizeDetails (96000.0, 512);
    processor.prepareToPlay (96000.0, 512);
    ASSERT_EQ (ProcessorProbe::getNumScheduledMessages (processor), 1u);

    std::vector<OutEvent> out;

    while (out.empty() && ProcessorProbe::getCurrentSamplePosition (processor) < 96000)
        out = processBlock (processor, 512);

    ASSERT_EQ (out.size(), 1u);
    // The clock starts again from 0 at prepareToPlay, so the position is the remaining wait alone:
    // 480.75 ms at 96 kHz is 46152 samples.
    EXPECT_EQ (out[0].position, 2 * 23076);
    EXPECT_TRUE (sameBytes (out[0].message, noteOn60));
}

TEST (Scheduler, RelocatingTheHostTransportMovesNothing)
{
    HalvestraAudioProcessor processor;
    TestPlayHead playHead;
    prepare (processor, &playHead, 48000.0);

    processBlock (processor, 512, { { 5, noteOn60 } });
    // The host's position leaps far ahead after the event is queued and then runs backwards by 777
    // samples a block. The event must still leave at 5 + 24000 on the plug-in's own clock.
    playHead.timeInSamples = 10'000'000;

    std::vector<OutEvent> out;

    while (out.empty() && ProcessorProbe::getCurrentSamplePosition (processor) < 48000)
    {
        playHead.timeInSamples -= 777;
        out = processBlock (processor, 512);
    }

    ASSERT_EQ (out.size(), 1u);
    EXPECT_EQ (out[0].position, 24005);
}

TEST (Scheduler, OutputChannelsAreCleared)
{
    HalvestraAudioProcessor processor;
    prepare (processor, nullptr, 48000.0);

    // The buffer is filled with a non-zero value first, so samples that the block leaves untouched
    // show up in the result.
    juce::AudioBuffer<float> audio (2, 64);

    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < 64; ++i)
            audio.setSample (channel, i, 0.5f);

    juce::MidiBuffer midi;
    processor.processBlock (audio, midi);

    // This overload of getMagnitude takes the peak over both channels, so zero means that each
    // sample was cleared.
    EXPECT_EQ (audio.getMagnitude (0, 64), 0.0f);
}

namespace
{
    // Tells whether the calling thread currently turns denormal floats into zero. The
    // floating-point mode belongs to the thread, so the answer holds only for the place it is
    // asked from.
    bool denormalProductIsFlushed()
    {
        // 1.0e-39 lies below the smallest normal float, about 1.18e-38. Being volatile, it has to
        // be read and multiplied at run time; a product worked out by the compiler would say
        // nothing about the current mode.
        volatile float tiny = 1.0e-39f;
        return std::fpclassify (tiny * 1.0f) == FP_ZERO;
    }

    /** A play head that looks at the floating-point mode when the block asks it for the tempo. */
    class FlushWatchingPlayHead final : public juce::AudioPlayHead
    {
    public:
        // The processor calls this in the middle of processBlock, on the same thread, which makes
        // it a way to look at the mode from inside the block.
        juce::Optional<PositionInfo> getPosition() const override
        {
            flushedInBlock = denormalProductIsFlushed();
            PositionInfo info;
            info.setBpm (120.0);
            return info;
        }

        // Mutable because JUCE declares getPosition const.
        mutable bool flushedInBlock = false;
    };
}

TEST (Scheduler, DenormalsAreFlushedForTheWholeBlockAndOnlyDuringIt)
{
    HalvestraAudioProcessor processor;
    FlushWatchingPlayHead playHead;
    prepare (processor, &playHead, 48000.0);

    // If denormals were already flushed here, the check inside the block would pass without the
    // processor doing anything.
    ASSERT_FALSE (denormalProductIsFlushed()) << "the test needs denormals outside the block";
    processBlock (processor, 64, { { 0, noteOn60 } });

    EXPECT_TRUE (playHead.flushedInBlock);
    EXPECT_FALSE (denormalProductIsFlushed()) << "the host's floating-point mode is given back";
}

//==============================================================================
// A long random stream, compared with a plain computation of every due position.
namespace
{
    // One event sent, with the position on the processor's clock where it should leave, already
    // raised to keep the order within its key.
    struct Expected
    {
        juce::MidiMessage message;
        int64_t due;
        int64_t serial;
    };

    // Works out the delay from arrival in samples directly from the settings, at a fixed tempo of
    // 120 beats per minute, where a beat is 500 ms. The per-key order is not applied here but by
    // the caller. Only minMs of the random range is used, so the result suits records that leave
    // nothing to chance.
    int64_t plainDelaySamples (const juce::MidiMessage& m, const std::map<int, GuiParams>& settings, bool c1Mode,
                               double rate)
    {
        const auto beatSamples = 0.5 * rate;

        if (! m.isNoteOnOrOff())
            return std::llround (beatSamples);

        // In C1 mode the settings of note 36 serve for each played note.
        const auto& p = settings.at (c1Mode ? 36 : m.getNoteNumber());
        const auto v = m.getVelocity();
        // The offset is a whole number of milliseconds, and the integer division cuts towards
        // zero. With centre (64, 0) and high (127, 150), velocity 110 gives 150 * 46 / 63 = 109.
        // The interpolating branches first test that their segment has some width, which also
        // keeps the divisor from being zero.
        int h;

        // Velocity 0 takes the centre delay and has to be tested first, or the curve would treat
        // it as a very soft note.
        if (v == 0)
            h = p.centerD;
        else if (v >= p.highV && p.highV > p.centerV)
            h = p.highD;
        else if (v > p.centerV && p.highV > p.centerV)
            h = p.centerD + (p.highD - p.centerD) * (v - p.centerV) / (p.highV - p.centerV);
        else if (v == p.centerV)
            h = p.centerD;
        else if (v > p.lowV && p.centerV > p.lowV)
            h = p.lowD + (p.centerD - p.lowD) * (v - p.lowV) / (p.centerV - p.lowV);
        else
            h = p.lowD;

        // Dividing by 100.0 keeps fractions: -5 ms plus 109 ms at a gain of 50 percent is 52 ms.
        auto offsetMs = (p.minMs + h) * p.delayGain / 100.0;

        // An offset that would put the event before its own arrival is dropped altogether, so -600
        // ms gives a plain beat and not an immediate event. Exactly -500 ms is kept and gives a
        // delay of zero.
        if (500.0 + offsetMs < 0)
            offsetMs = 0;

        // Rounding happens once, on the whole sum: 552 ms at 44.1 kHz is 24343.2 samples and
        // becomes 24343.
        return std::llround ((500.0 + offsetMs) / 1000.0 * rate);
    }

    /** Mostly channel messages, now and then a short system-exclusive one. */
    juce::MidiMessage randomMessage (juce::Random& random)
    {
        if (random.nextInt (9) > 0)
            return randomChannelMessage (random);

        // Between 2 and 9 of these bytes are used, so the random second byte is always part of the
        // message and helps to tell messages apart.
        const juce::uint8 data[] = { 0x7d, (juce::uint8) random.nextInt (128), 2, 3, 4, 5, 6, 7, 8, 9 };
        return juce::MidiMessage::createSysExMessage (data, 2 + random.nextInt (8));
    }
}

TEST (Scheduler, LongRandomStreamMatchesAPlainComputation)
{
    juce::Random random (20261215);
    // At this rate a millisecond is 44.1 samples, so most offsets do not fall on a whole sample
    // and the rounding is tested too.
    const auto rate = 44100.0;

    HalvestraAudioProcessor processor;
    TestPlayHead playHead;
    std::map<int, GuiParams> settings;

    for (int note = 0; note < 128; ++note)
    {
        const auto p = randomGuiParams (random, false);
        settings[note] = p;
        setNoteParameters (processor, note, p);
    }

    const auto c1Mode = false;
    prepare (processor, &playHead, rate);

    std::vector<Expected> expected;
    std::vector<OutEvent> received;
    std::map<int, int64_t> lastDuePerKey;
    int64_t serial = 0;

    for (int block = 0; block < 3000; ++block)
    {
        // About a quarter of the blocks hold 0, 1 or 2 samples and the rest 1 to 1024, so due
        // positions often fall on or near the edge of a block.
        const auto numSamples = random.nextInt (4) == 0 ? random.nextInt (3) : random.nextInt ({ 1, 1025 });
        std::vector<std::pair<int, juce::MidiMessage>> events;

        // An empty block gets no events, since there is no valid offset to draw for one.
        for (int i = numSamples > 0 ? random.nextInt (6) : 0; --i >= 0;)
            events.emplace_back (random.nextInt (numSamples), randomMessage (random));

        std::stable_sort (events.begin(), events.end(), [] (auto& a, auto& b) { return a.first < b.first; });

        for (const auto& [offset, message] : events)
        {
            // The clock is read before processBlock advances it, so it is still the position of
            // the block's first sample.
            auto due = ProcessorProbe::getCurrentSamplePosition (processor) + offset
                + plainDelaySamples (message, settings, c1Mode, rate);

            if (message.isNoteOnOrOff())
            {
                // A key's event may not be due before the one that arrived ahead of it: if the
                // note-on is due at 30000 and the note-off works out at 29000, the note-off moves
                // to 30000. A key seen for the first time starts at 0, which holds nothing back.
                auto& last = lastDuePerKey[message.getChannel() * 128 + message.getNoteNumber()];
                due = std::max (due, last);
                last = due;
            }

            expected.push_back ({ message, due, serial++ });
        }

        for (auto& e : processBlock (processor, numSamples, events))
            received.push_back (e);
    }

    while (ProcessorProbe::getNumScheduledMessages (processor) > 0)
        for (auto& e : processBlock (processor, 1024))
            received.push_back (e);

    // Events due on the same sample stay in their order of arrival, which is the order the
    // processor has to write them in. An unstable sort could swap them and report a false
    // mismatch.
    std::stable_sort (expected.begin(), expected.end(), [] (auto& a, auto& b) { return a.due < b.due; });
    ASSERT_EQ (received.size(), expected.size());

    for (size_t i = 0; i < expected.size(); ++i)
    {
        ASSERT_EQ (received[i].position, expected[i].due) << "event " << i;
        ASSERT_TRUE (sameBytes (received[i].message, expected[i].message)) << "event " << i;
    }
}

TEST (Scheduler, LongSysexMessagesLeaveIntactWhetherPooledOrNot)
{
    HalvestraAudioProcessor processor;
    TestPlayHead playHead;
    prepare (processor, &playHead, 48000.0, 64);
    juce::Random random (31);

    // Enough at once to fill the pool's ring several times over, and to overflow it.
    std::vector<juce::MidiMessage> sent;
    std::vector<juce::MidiMessage> received;

    for (int block = 0; block < 3000; ++block)
    {
        std::vector<std::pair<int, juce::MidiMessage>> events;
        // The first 20 blocks send 1600 messages within 1280 samples. None is due before 24000, so
        // they are all held at the same time. After that 0 to 2 messages a block keep the queue in
        // use while the first ones leave.
        const auto burst = block < 20 ? 80 : random.nextInt (3);

        for (int i = 0; i < burst; ++i)
        {
            std::vector<juce::uint8> payload ((size_t) random.nextInt ({ 8, 400 }));

            for (auto& byte : payload)
                byte = (juce::uint8) random.nextInt (128);

            payload[0] = 0x7d;
            // The offset wraps at the block length of 64, so messages 64 to 79 of a burst land on
            // samples that already have one. The stable sort below settles their order before they
            // are noted as sent.
            events.emplace_back (i % 64, juce::MidiMessage::createSysExMessage (payload.data(), (int) payload.size()));
        }

        std::stable_sort (events.begin(), events.end(), [] (auto& a, auto& b) { return a.first < b.first; });

        for (auto& [offset, message] : events)
            sent.push_back (message);

        for (auto& e : processBlock (processor, 64, events))
            received.push_back (e.message);
    }

    while (ProcessorProbe::getNumScheduledMessages (processor) > 0)
        for (auto& e : processBlock (processor, 64))
            received.push_back (e.message);

    // System-exclusive messages all wait the same one beat, so they must leave in the order they
    // were sent and can be compared index by index.
    ASSERT_EQ (received.size(), sent.size());

    for (size_t i = 0; i < sent.size(); ++i)
        ASSERT_TRUE (sameBytes (received[i], sent[i])) << "message " << i;
}
