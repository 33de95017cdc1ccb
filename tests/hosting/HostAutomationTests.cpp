// A host changes per-note parameters while the built module is running: the notes
// of the next block use the new values, whichever way the change arrives. Driven by a
// host written on the VST3 interfaces alone, and by JUCE's VST3 hosting.

#include "BareVst3Host.h"
#include "HostedModule.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <thread>

using halvestra::test::BareVst3Host;

namespace
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 512;
    constexpr int64_t oneBeat = 24000; // at 120 BPM
    constexpr int changeBlock = 20;
    constexpr int64_t fortyMs = 40 * 48;

    /** Sends one note-on of note 38 at the start of every block; the host changes the three
        delays of note 38 to 40 ms just before block `changeBlock`. Returns each note's delay. */
    std::vector<int64_t> delaysAroundAChange (BareVst3Host& host, bool transportPlaying, bool throughController)
    {
        const uint32_t delays[] = { host.findParameter ("High Delay 38"), host.findParameter ("Center Delay 38"),
                                    host.findParameter ("Low Delay38") };
        std::vector<BareVst3Host::ParameterChange> changes;

        for (auto id : delays)
        {
            EXPECT_NE (id, 0xffffffffu);
            changes.push_back ({ id, 0, host.normalisedValueOf (id, "40") });
        }

        std::vector<int64_t> sent, received;
        const int velocities[] = { 127, 100, 30, 64 };

        for (int block = 0; block < 2 * changeBlock + (oneBeat + fortyMs) / blockSize + 2; ++block)
        {
            std::vector<BareVst3Host::Note> notes;

            if (block < 2 * changeBlock)
            {
                notes.push_back ({ 0, true, 10, 38, velocities[block % 4] });
                sent.push_back (host.getSamplesProcessed());
            }

            std::vector<BareVst3Host::ParameterChange> withThisBlock;

            if (block == changeBlock)
            {
                if (throughController)
                {
                    // The host's own controls run on another thread than its audio.
                    std::thread ui (
                        [&]
                        {
                            for (const auto& change : changes)
                                EXPECT_TRUE (host.setParamNormalizedOnController (change.id, change.normalisedValue));
                        });
                    ui.join();
                }
                else
                {
                    withThisBlock = changes;
                }
            }

            const auto blockStart = host.getSamplesProcessed();

            for (const auto& note : host.process (blockSize, 120.0, transportPlaying, notes, withThisBlock))
                if (note.isNoteOn)
                    received.push_back (blockStart + note.sampleOffset);
        }

        std::vector<int64_t> result;

        for (size_t i = 0; i < std::min (sent.size(), received.size()); ++i)
            result.push_back (received[i] - sent[i]);

        EXPECT_EQ (received.size(), sent.size());
        return result;
    }

    void expectTheChangeFromItsBlockOn (const std::vector<int64_t>& delays)
    {
        ASSERT_EQ ((int) delays.size(), 2 * changeBlock);

        for (int i = 0; i < (int) delays.size(); ++i)
            EXPECT_EQ (delays[(size_t) i], oneBeat + (i < changeBlock ? 0 : fortyMs)) << "note " << i;
    }
}

TEST (HostAutomation, ChangesSentWithAProcessCallMoveThatBlocksNotes)
{
    BareVst3Host host (halvestra::test::builtModule());
    ASSERT_EQ (host.getError(), "");
    ASSERT_TRUE (host.prepare (rate, blockSize)) << host.getError();

    expectTheChangeFromItsBlockOn (delaysAroundAChange (host, true, false));
}

TEST (HostAutomation, ChangesMadeOnTheControllerMoveTheNextBlocksNotes)
{
    // With the transport stopped (a drummer playing live), a VST3 host may change a
    // parameter on the edit controller alone; the JUCE wrapper applies it at once.
    BareVst3Host host (halvestra::test::builtModule());
    ASSERT_EQ (host.getError(), "");
    ASSERT_TRUE (host.prepare (rate, blockSize)) << host.getError();

    expectTheChangeFromItsBlockOn (delaysAroundAChange (host, false, true));
}

TEST (HostAutomation, AutomationThroughJucesHostingMovesTheNextBlocksNotes)
{
    auto loaded = halvestra::host::loadModule (halvestra::test::builtModule(), rate, blockSize);
    ASSERT_TRUE (loaded) << loaded.error;
    auto& instance = *loaded.instance;

    halvestra::test::TestPlayHead playHead;
    instance.setPlayHead (&playHead);
    instance.prepareToPlay (rate, blockSize);

    juce::AudioBuffer<float> audio (2, blockSize);
    juce::MidiBuffer midi;
    std::vector<int64_t> sent, received;

    for (int block = 0; block < 2 * changeBlock + (oneBeat + fortyMs) / blockSize + 2; ++block)
    {
        const auto blockStart = (int64_t) block * blockSize;
        midi.clear();

        if (block < 2 * changeBlock)
        {
            midi.addEvent (juce::MidiMessage::noteOn (10, 38, (juce::uint8) (30 + block)), 100);
            sent.push_back (blockStart + 100);
        }

        if (block == changeBlock)
        {
            juce::String error;

            for (const auto* setting : { "note38_highD=40", "note38_centerD=40", "note38_lowD=40" })
                ASSERT_TRUE (halvestra::host::applySetting (instance, setting, error)) << error;
        }

        playHead.timeInSamples = blockStart;
        instance.processBlock (audio, midi);

        for (const auto metadata : midi)
            received.push_back (blockStart + metadata.samplePosition);
    }

    instance.releaseResources();
    instance.setPlayHead (nullptr);

    ASSERT_EQ (received.size(), sent.size());
    std::vector<int64_t> delays;

    for (size_t i = 0; i < sent.size(); ++i)
        delays.push_back (received[i] - sent[i]);

    expectTheChangeFromItsBlockOn (delays);
}
