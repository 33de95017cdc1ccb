// The audio thread processing dense MIDI (and taking the host's parameter changes with
// each block, as a VST3 host delivers automation) while the message thread commits fields,
// loads and saves states (which switch C1 mode) and rebuilds the store, and a host thread
// reads and writes parameters; a host thread loading states while the message thread runs.
// Run under ThreadSanitizer by scripts/test.sh.

#include "ProcessorProbe.h"
#include "TestSupport.h"
#include "gui/PluginEditor.h"
#include "plugin/PluginProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>

using namespace halvestra::test;

namespace
{
    constexpr int numGenerations = 6;
    constexpr int eventNote = 100;    // velocity of every event: exactly the center velocity below
    constexpr int numKeys = 16 * 127; // notes 0 to 126 on every channel; note 127 is the editor's and the host's

    // Record r gives one delay; a record mixing fields of two records gives another. Generation g
    // gives note 36 record g + numGenerations and every other note record g, and turns C1 mode on
    // when g is odd, so that a block taking C1 mode from one load and the records from another
    // moves its notes by a delay that no generation gives them.
    GuiParams record (int r)
    {
        return halvestra::test::record()
            .center (eventNote, 11 * r - 70)
            .randomBetween (3 * r - 30, 3 * r - 30)
            .gain (50 + 17 * r);
    }

    bool c1ModeOf (int generation)
    {
        return generation % 2 == 1;
    }

    GuiParams recordFor (int generation, int note)
    {
        return record (note == halvestra::c1Note || c1ModeOf (generation) ? generation + numGenerations : generation);
    }

    int64_t delayOf (const GuiParams& p)
    {
        const auto offset = (double) (p.minMs + p.centerD) * p.delayGain / 100.0;
        return std::llround ((500.0 + offset) / 1000.0 * 48000.0);
    }

    juce::MemoryBlock stateForGeneration (int g)
    {
        HalvestraAudioProcessor reference;

        for (int note = 0; note < 127; ++note)
            setNoteParameters (reference, note, note == halvestra::c1Note ? record (g + numGenerations) : record (g));

        setParameter (reference, halvestra::c1ModeChoiceId, c1ModeOf (g) ? 2 : 1);

        juce::MemoryBlock state;
        reference.getStateInformation (state);
        return state;
    }
}

TEST (Concurrency, ProcessingWhileEditingLoadingSavingAndAutomating)
{
    std::set<int64_t> legalDelays, mixedDelays;
    constexpr auto numRecords = 2 * numGenerations;

    for (int a = 0; a < numRecords; ++a)
    {
        legalDelays.insert (delayOf (record (a)));

        for (int b = 0; b < numRecords; ++b)
            for (int c = 0; c < numRecords; ++c)
                if (a != b || b != c)
                    mixedDelays.insert (delayOf (halvestra::test::record()
                                                     .center (eventNote, record (a).centerD)
                                                     .randomBetween (record (b).minMs, record (b).minMs)
                                                     .gain (record (c).delayGain)));
    }

    ASSERT_EQ ((int) legalDelays.size(), numRecords) << "every record must give a delay of its own";

    for (auto delay : legalDelays)
        ASSERT_EQ (mixedDelays.count (delay), 0u) << "the records must tell a mixed record apart";

    // What each note may be moved by: its own record of some generation, with that generation's C1 mode.
    std::vector<std::set<int64_t>> legalDelaysOfNote (127);

    for (int note = 0; note < 127; ++note)
        for (int g = 0; g < numGenerations; ++g)
            legalDelaysOfNote[(size_t) note].insert (delayOf (recordFor (g, note)));

    std::vector<juce::MemoryBlock> states;

    for (int g = 0; g < numGenerations; ++g)
        states.push_back (stateForGeneration (g));

    HalvestraAudioProcessor processor;
    TestPlayHead playHead;
    processor.setStateInformation (states[0].getData(), (int) states[0].getSize());
    prepare (processor, &playHead, 48000.0, 256);

    std::atomic<bool> audioDone { false }, stop { false };
    std::atomic<int> rounds { 0 };
    std::vector<int64_t> sentAt (1 << 20, -1);
    std::vector<std::pair<int, int64_t>> received;
    int sent = 0;

    std::thread audio (
        [&]
        {
            juce::AudioBuffer<float> buffer (2, 256);
            juce::MidiBuffer midi;
            midi.ensureSize (4096);
            received.reserve (sentAt.size());

            const auto processAndCollect = [&]
            {
                const auto blockStart = ProcessorProbe::getCurrentSamplePosition (processor);
                processor.processBlock (buffer, midi);

                for (const auto metadata : midi)
                {
                    const auto message = metadata.getMessage();
                    received.emplace_back ((message.getChannel() - 1) * 127 + message.getNoteNumber(),
                                           blockStart + metadata.samplePosition);
                }
            };

            // Every event gets a key of its own for long enough that no key order holds it back.
            const auto keyOf = [] (int serial) { return std::pair { 1 + (serial / 127) % 16, serial % 127 }; };

            auto& parameters = processor.getParameters();
            juce::Random automation (5);

            // Runs until the other threads have had their turns, whatever the relative speeds.
            for (int block = 0; (block < 6000 || rounds.load() < 10) && block < 300000; ++block)
            {
                midi.clear();

                // Automation arriving with the process call; note 127 carries no event here.
                parameters[2 + 127 * 9 + automation.nextInt (9)]->setValueNotifyingHost (automation.nextFloat());

                for (int i = 0; i < 3; ++i, ++sent)
                {
                    const auto [channel, note] = keyOf (sent);
                    const auto offset = (i * 97) % 256;
                    midi.addEvent (juce::MidiMessage::noteOn (channel, note, (juce::uint8) eventNote), offset);
                    sentAt[(size_t) sent] = ProcessorProbe::getCurrentSamplePosition (processor) + offset;
                }

                processAndCollect();
            }

            while (ProcessorProbe::getNumScheduledMessages (processor) > 0)
            {
                midi.clear();
                processAndCollect();
            }

            audioDone = true;
        });

    std::thread host (
        [&]
        {
            juce::Random random (11);
            auto& parameters = processor.getParameters();

            while (! stop.load())
            {
                // Note 127 and the velocity scale do not change any event's timing here.
                auto* parameter = parameters[2 + 127 * 9 + random.nextInt (9)];
                parameter->setValueNotifyingHost (random.nextFloat());
                parameters[0]->setValueNotifyingHost (random.nextBool() ? 0.0f : 1.0f);

                float sum = 0.0f;

                for (int i = 0; i < 64; ++i)
                    sum += parameters[random.nextInt (parameters.size())]->getValue();

                juce::ignoreUnused (sum);
            }
        });

    NoteEditorComponent row (127, processor);

    for (int round = 0; ! audioDone.load(); rounds = ++round)
    {
        const auto& state = states[(size_t) (round % numGenerations)];
        processor.setStateInformation (state.getData(), (int) state.getSize());

        juce::MemoryBlock saved;
        processor.getStateInformation (saved);

        row.getField (round % 9).setText (juce::String (round % 100), juce::dontSendNotification);
        row.getField (round % 9).onFocusLost();
        processor.rebuildGuiParamsByNote();
    }

    stop = true;
    audio.join();
    host.join();

    ASSERT_EQ ((int) received.size(), sent);
    EXPECT_GE (rounds.load(), 10);

    std::vector<int> seenPerKey (numKeys, 0);
    int illegal = 0;

    // Keys repeat every numKeys events, in order, so the n-th time a key leaves is its n-th event.
    for (const auto& [key, position] : received)
    {
        const auto serial = seenPerKey[(size_t) key]++ * numKeys + key;
        const auto delay = position - sentAt[(size_t) serial];

        if (legalDelaysOfNote[(size_t) (key % 127)].count (delay) == 0)
            ++illegal;
    }

    EXPECT_EQ (illegal, 0) << "an event used settings that were not whole from one load";
}

TEST (Concurrency, AHostThreadLoadsStatesOutsideTheCanonicalFormWhileTheMessageThreadRuns)
{
    // An element the plug-in does not know keeps the state as it came, whose elements take the
    // values a host thread changes meanwhile; the message thread runs its timers all along.
    std::vector<juce::MemoryBlock> states;

    for (int g = 0; g < 4; ++g)
    {
        const auto canonical = stateForGeneration (g);
        const auto xml = juce::AudioProcessor::getXmlFromBinary (canonical.getData(), (int) canonical.getSize());
        auto* unknown = xml->createNewChildElement ("PARAM");
        unknown->setAttribute ("id", "fromTheFuture");
        unknown->setAttribute ("value", g);
        juce::AudioProcessor::copyXmlToBinary (*xml, states.emplace_back());
    }

    HalvestraAudioProcessor processor;
    std::atomic<bool> loaderDone { false };
    constexpr int numLoads = 120;

    std::thread host (
        [&]
        {
            juce::Random random (3);
            auto& parameters = processor.getParameters();

            while (! loaderDone.load())
                parameters[2 + 127 * 9 + random.nextInt (9)]->setValueNotifyingHost (random.nextFloat());
        });

    std::thread loader (
        [&]
        {
            for (int load = 0; load < numLoads; ++load)
            {
                const auto& state = states[(size_t) load % states.size()];
                processor.setStateInformation (state.getData(), (int) state.getSize());

                juce::MemoryBlock saved;
                processor.getStateInformation (saved);
            }

            loaderDone = true;
        });

    pumpMessagesUntil ([&] { return loaderDone.load(); }, 300000);
    loader.join();
    host.join();

    const auto last = (numLoads - 1) % (int) states.size();
    EXPECT_EQ (settingsForNextBlock (processor, 5), record (last));

    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_NE (xml->toString().indexOf ("id=\"fromTheFuture\" value=\"" + juce::String (last) + "\""), -1)
        << "the unknown element is kept";
}
