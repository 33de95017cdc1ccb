// Millions of events of every kind through one processor: random block sizes
// (0 and 1 included), random settings, tempo changes between blocks and
// prepareToPlay at random points with new rates.

#include "ProcessorProbe.h"
#include "TestSupport.h"
#include "plugin/PluginProcessor.h"

#include <gtest/gtest.h>

#include <array>
#include <map>

using namespace halvestra::test;

namespace
{
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    // Sanitizer instrumentation slows each event down a great deal, so those builds send a tenth
    // as many.
    constexpr long floodEvents = 1'000'000;
#else
    constexpr long floodEvents = 10'000'000;
#endif

    // A tally that ignores order, for messages that carry no running number: it shows one lost,
    // doubled or altered without storing millions of them.
    struct Totals
    {
        std::map<int, long> countByStatus;
        std::map<int, long> valueSumByStatus;

        void add (const juce::MidiMessage& m)
        {
            // The mask drops the channel, so 0xb0 and 0xb3 share one entry.
            const auto status = m.getRawData()[0] & 0xf0;
            ++countByStatus[status];
            // Adds the last data byte: a controller's value, the pressure, or the upper seven bits
            // of a pitch wheel position.
            valueSumByStatus[status] += m.getRawDataSize() > 1 ? m.getRawData()[m.getRawDataSize() - 1] : 0;
        }

        bool operator== (const Totals& other) const
        {
            return countByStatus == other.countByStatus && valueSumByStatus == other.valueSumByStatus;
        }
    };
}

// Each event is recorded as it is sent and again as it leaves, and the two records must agree once
// the queue has drained. The fixed seed makes a failing run repeatable.
TEST (Flood, NothingLostDuplicatedOrReorderedPerKey)
{
    juce::Random random (99);
    HalvestraAudioProcessor processor;
    TestPlayHead playHead;

    for (int note = 0; note < 128; ++note)
    {
        setNoteParameters (processor, note, randomGuiParams (random, true));
    }

    const double rates[] = { 22050.0, 44100.0, 48000.0, 96000.0 };
    prepare (processor, &playHead, 48000.0, 1024);

    // Each key's note events carry a running number in their velocity byte, so
    // a key's order, and anything lost or doubled, shows on the way out.
    std::array<int, 16 * 128> sentPerKey {}, receivedPerKey {};
    Totals sentOthers, receivedOthers;
    long sent = 0, received = 0, keyOrderErrors = 0;

    juce::AudioBuffer<float> audio (2, 1024);
    juce::MidiBuffer midi;

    const auto collect = [&] (const juce::MidiBuffer& out)
    {
        for (const auto metadata : out)
        {
            const auto m = metadata.getMessage();
            ++received;

            if (m.isNoteOnOrOff())
            {
                // One slot per channel and note: channel 2, note 5 lands in slot 133.
                auto& next = receivedPerKey[(size_t) ((m.getChannel() - 1) * 128 + m.getNoteNumber())];

                // The count runs on while the velocity wraps, so the 129th event of a key carries
                // 0 again. A gap of exactly 128 events would pass here, but the full counts
                // compared at the end differ.
                if (m.getVelocity() != next % 128)
                    ++keyOrderErrors;

                ++next;
            }
            else
            {
                receivedOthers.add (m);
            }
        }
    };

    while (sent < floodEvents)
    {
        // One roll decides three things: 0 prepares again, anything below 50 also changes the
        // tempo, and anything below 100 also makes the block 0 or 1 samples long.
        const auto roll = random.nextInt (1000);

        if (roll == 0)
        {
            const auto rate = rates[random.nextInt (4)];
            // Nothing is drained first, so events still waiting must survive the new rate for the
            // final counts to match.
            processor.setRateAndBufferSizeDetails (rate, 1024);
            processor.prepareToPlay (rate, 1024);
        }

        if (roll < 50)
            playHead.bpm = 60.0 + random.nextInt (180);

        // The range excludes its end, so blocks reach 1024 samples, the size prepared for.
        const auto numSamples = roll < 100 ? random.nextInt (2) : random.nextInt ({ 2, 1025 });
        audio.setSize (2, numSamples, false, false, true);
        midi.clear();

        // The host's buffer orders events by offset, so running numbers go out in offset order.
        std::vector<int> offsets;

        // An empty block has no valid offset, so it gets no events.
        for (int i = numSamples > 0 ? random.nextInt (41) : 0; --i >= 0;)
            offsets.push_back (random.nextInt (numSamples));

        std::sort (offsets.begin(), offsets.end());

        for (const auto offset : offsets)
        {
            ++sent;
            const auto channel = random.nextInt ({ 1, 17 });
            const auto note = random.nextInt (128);
            juce::MidiMessage m;

            switch (random.nextInt (6))
            {
                case 0:
                case 1:
                case 2:
                {
                    // Note-ons and note-offs share one counter per key, so a swap between the two
                    // kinds shows as well.
                    auto& serial = sentPerKey[(size_t) ((channel - 1) * 128 + note)];
                    const auto velocity = (juce::uint8) (serial++ % 128);
                    m = random.nextBool() ? juce::MidiMessage (0x90 | (channel - 1), note, velocity)
                                          : juce::MidiMessage::noteOff (channel, note, velocity);
                    break;
                }
                case 3:
                    m = juce::MidiMessage::controllerEvent (channel, random.nextInt (120), random.nextInt (128));
                    break;
                case 4:
                    m = juce::MidiMessage::pitchWheel (channel, random.nextInt (16384));
                    break;
                default:
                    m = juce::MidiMessage::channelPressureChange (channel, random.nextInt (128));
                    break;
            }

            if (! m.isNoteOnOrOff())
                sentOthers.add (m);

            midi.addEvent (m, offset);
        }

        processor.processBlock (audio, midi);
        collect (midi);
    }

    // Empty blocks push out what is still waiting. The limit turns a queue that never empties into
    // a failed count instead of a hang.
    for (int block = 0; ProcessorProbe::getNumScheduledMessages (processor) > 0 && block < 100000; ++block)
    {
        audio.setSize (2, 1024, false, false, true);
        midi.clear();
        processor.processBlock (audio, midi);
        collect (midi);
    }

    EXPECT_EQ (received, sent);
    EXPECT_EQ (keyOrderErrors, 0);
    // One event lost and another doubled would leave the total right, but not the counts per key.
    EXPECT_TRUE (receivedPerKey == sentPerKey);
    EXPECT_TRUE (receivedOthers == sentOthers);
}
