// Many blocks of every kind of message straight after prepareToPlay, with the
// load a drum track can bring, automation of its notes and now and then a bypass, on the beat
// and in sync. In the RealtimeSanitizer build processBlock is
// non-blocking, and any allocation, lock or blocking call in it is reported.

#include "TestSupport.h"
#include "plugin/PluginProcessor.h"

#include <gtest/gtest.h>

using namespace halvestra::test;

TEST (RealtimeSanitizer, ProcessingEveryKindOfMessageStaysRealTimeSafe)
{
    struct Run
    {
        int blockSize;
        bool sync;
        bool repeat;
        bool groove;
    };

    for (const auto run : { Run { 64, false, true, true }, Run { 512, true, false, true },
                            Run { 2048, false, false, false }, Run { 2048, true, true, true } })
    {
        const auto blockSize = run.blockSize;
        HalvestraAudioProcessor processor;
        TestPlayHead playHead;
        juce::Random random (blockSize);

        for (int note = 0; note < 128; ++note)
            setNoteParameters (processor, note,
                               record().high (127, 40).center (64, 0).low (1, -40).randomBetween (-30, 30).gain (150));

        processor.setSync ({ run.sync, 120 });
        processor.setRepeat ({ run.repeat, 99 });

        halvestra::GrooveSettings groove;
        groove.on = run.groove;

        for (int note = 0; note < halvestra::numNotes; ++note)
            groove.offsets[(size_t) note] = { -30, 20, -10, 40, 0, 0 };

        processor.setGroove (groove);
        playHead.ppq = 8.0;
        prepare (processor, &playHead, 48000.0, blockSize);

        juce::AudioBuffer<float> audio (2, blockSize);
        juce::MidiBuffer midi;
        midi.ensureSize (8192);

        std::vector<juce::MidiMessage> kinds;

        for (int channel = 1; channel <= 16; ++channel)
        {
            kinds.push_back (juce::MidiMessage::noteOn (channel, 36 + channel, (juce::uint8) 100));
            kinds.push_back (juce::MidiMessage::noteOff (channel, 36 + channel, (juce::uint8) 20));
            kinds.push_back (juce::MidiMessage::controllerEvent (channel, 1, 64));
            kinds.push_back (juce::MidiMessage::pitchWheel (channel, 9000));
            kinds.push_back (juce::MidiMessage::channelPressureChange (channel, 50));
            kinds.push_back (juce::MidiMessage::aftertouchChange (channel, 40, 70));
            kinds.push_back (juce::MidiMessage::programChange (channel, 5));
        }

        const juce::uint8 shortSysex[] = { 0x7d, 1, 2, 3 };
        const juce::uint8 longSysex[] = { 0x7d, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19 };
        kinds.push_back (juce::MidiMessage::createSysExMessage (shortSysex, (int) sizeof (shortSysex)));
        kinds.push_back (juce::MidiMessage::createSysExMessage (longSysex, (int) sizeof (longSysex)));

        // About 100 events per 512 samples: a dense drum part, well inside the reserves.
        const auto eventsPerBlock = std::max (1, blockSize / 5);
        long sent = 0, received = 0;

        for (int block = 0; block < 48000 * 4 / blockSize; ++block)
        {
            midi.clear();

            for (int i = 0; i < eventsPerBlock; ++i, ++sent)
                midi.addEvent (kinds[(size_t) random.nextInt ((int) kinds.size())], i * blockSize / eventsPerBlock);

            // Automation of the notes being played arrives with the block.
            setParameter (processor, halvestra::makeNoteParameterId (36 + random.nextInt (16), random.nextInt (9)),
                          random.nextInt ({ 0, 101 }));

            // Now and then the editor changes the groove, which the next block takes.
            if (block % 64 == 32)
            {
                groove.amountPercent = 50 + block % 150;
                processor.setGroove (groove);
            }

            // Now and then the host bypasses the plug-in for a few blocks.
            if (block % 50 < 5)
                processor.processBlockBypassed (audio, midi);
            else
                processor.processBlock (audio, midi);

            received += midi.getNumEvents();
        }

        EXPECT_GT (received, sent / 2) << blockSize << (run.sync ? ", sync" : "");
    }
}
