/*
 * Checks the processor directly, without loading the built module, from its bus and program
 * answers to the settings used during playback. Parameter edits and state loads go into the
 * parameter tree, and a block or prepareToPlay then carries them into per-note GuiParams records,
 * which getGuiParamsForNote reads. Most settings tests therefore follow the same order: change a
 * parameter, let a block or refresh take it, then read the record. The threaded tests also cover
 * construction away from the message thread and state loads that run while blocks are being
 * processed.
 */
#include "PluginProcessor.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

using halvestra::test::setParameter;

//==============================================================================
TEST (ProcessorShell, FreshProcessorDescribesItself)
{
    HalvestraAudioProcessor processor;

    EXPECT_EQ (processor.getName(), "Halvestra");
    EXPECT_TRUE (processor.acceptsMidi());
    EXPECT_TRUE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
    EXPECT_TRUE (processor.hasEditor());
    EXPECT_EQ (processor.getTotalNumInputChannels(), 0);
    EXPECT_EQ (processor.getTotalNumOutputChannels(), 2);
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    // Before any prepareToPlay the processor already reports a usable rate, not zero.
    EXPECT_EQ (processor.getProcessorSampleRate(), 44100.0);
    EXPECT_EQ (processor.getCurrentSamplePosition(), 0);
    EXPECT_EQ (processor.getNumScheduledMessages(), 0u);
}

TEST (ProcessorShell, AcceptsOnlyMonoOrStereoMainOutput)
{
    using Set = juce::AudioChannelSet;
    HalvestraAudioProcessor processor;

    struct Case { std::vector<Set> inputs; std::vector<Set> outputs; bool accepted; };
    // Acceptance depends on the first output bus alone, and input buses do not affect it. Stereo
    // followed by quadraphonic passes because the first bus is stereo, while quadraphonic by
    // itself fails. A missing or disabled main output is refused too.
    const Case cases[] = {
        { {},                 { Set::stereo() },              true },
        { {},                 { Set::mono() },                true },
        { { Set::stereo() },  { Set::mono() },                true },
        { { Set::create5point1() }, { Set::stereo() },        true },
        { {},                 { Set::stereo(), Set::quadraphonic() }, true },
        { {},                 { Set::quadraphonic() },        false },
        { {},                 { Set::create5point1() },       false },
        { { Set::stereo() },  {},                             false },
        { {},                 {},                             false },
        { {},                 { Set::disabled() },            false },
    };

    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.addArray (c.inputs.data(), (int) c.inputs.size());
        layout.outputBuses.addArray (c.outputs.data(), (int) c.outputs.size());

        EXPECT_EQ (processor.isBusesLayoutSupported (layout), c.accepted)
            << "outputs: " << (c.outputs.empty() ? juce::String ("none") : c.outputs.front().getDescription());
    }
}

TEST (ProcessorShell, HasOneNamedProgramThatCannotBeChanged)
{
    HalvestraAudioProcessor processor;

    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getProgramName (0), "Default");
    // An index on either side of the single program gives an empty name.
    EXPECT_EQ (processor.getProgramName (1), "");
    EXPECT_EQ (processor.getProgramName (-1), "");

    // Both calls must leave the processor unchanged, so the index stays 0 even though 3 was asked
    // for.
    processor.setCurrentProgram (3);
    processor.changeProgramName (0, "Renamed");
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getProgramName (0), "Default");
}

TEST (ProcessorShell, AHostThreadBuildsThePlugInWhileTheMessageThreadWaits)
{
    std::atomic<bool> heldDuringConstruction { false }, hostDone { false };
    std::unique_ptr<juce::AudioProcessor> builtByHelper, builtByFactory;

    // This thread plays a host that creates plug-ins away from the message thread, first through
    // the helper and then through the factory function.
    std::thread host ([&]
    {
        builtByHelper.reset (halvestra::createWhileMessageThreadWaits ([&]
        {
            // Sampled inside the callback, since the lock matters while the constructor runs, not
            // before or after it.
            heldDuringConstruction = juce::MessageManager::getInstance()->currentThreadHasLockedMessageManager();
            return new HalvestraAudioProcessor();
        }));

        builtByFactory.reset (createPluginFilter());
        // Set last, so the waiting loop ends only when both instances have been built.
        hostDone = true;
    });

    // The message thread has to keep dispatching here. Joining straight away would block it while
    // the host thread still needs it to answer, and neither could go on. The join that follows
    // makes the plain pointers written by the other thread ready to read.
    halvestra::test::pumpMessagesUntil ([&] { return hostDone.load(); });
    host.join();

    EXPECT_TRUE (heldDuringConstruction);
    EXPECT_NE (builtByHelper, nullptr);
    EXPECT_NE (builtByFactory, nullptr);

    // On the message thread itself nothing is waited for.
    std::unique_ptr<juce::AudioProcessor> builtOnMessageThread (createPluginFilter());
    EXPECT_NE (builtOnMessageThread, nullptr);
}

TEST (ProcessorShell, EachPrepareToPlayResetsTheClockAndRebuildsTheStore)
{
    HalvestraAudioProcessor processor;
    juce::AudioBuffer<float> audio (2, 256);
    juce::MidiBuffer midi;

    processor.prepareToPlay (48000.0, 256);
    EXPECT_EQ (processor.getProcessorSampleRate(), 48000.0);

    processor.processBlock (audio, midi);
    processor.processBlock (audio, midi);
    // Two blocks of 256 samples move the clock to 512, which gives the later prepareToPlay
    // something to reset.
    EXPECT_EQ (processor.getCurrentSamplePosition(), 512);

    setParameter (processor, "note60_highD", 40);
    // The edit is in the parameter tree but not yet in the record, so the default delay of 0 is
    // still returned.
    EXPECT_EQ (processor.getGuiParamsForNote (60).highD, 0) << "taken at the next block or prepareToPlay";

    processor.prepareToPlay (96000.0, 64);
    EXPECT_EQ (processor.getCurrentSamplePosition(), 0);
    EXPECT_EQ (processor.getProcessorSampleRate(), 96000.0);
    // No block has run since the edit, so the 40 can only have come from prepareToPlay rebuilding
    // the records.
    EXPECT_EQ (processor.getGuiParamsForNote (60).highD, 40);
}

//==============================================================================
TEST (ParameterSet, HasAll1154ParametersInOrderWithIdsNamesRangesAndDefaults)
{
    HalvestraAudioProcessor processor;
    const auto& parameters = processor.getParameters();
    ASSERT_EQ (parameters.size(), 1154);

    auto* velocityScale = dynamic_cast<juce::AudioParameterChoice*> (parameters[0]);
    auto* c1Mode = dynamic_cast<juce::AudioParameterChoice*> (parameters[1]);
    ASSERT_NE (velocityScale, nullptr);
    ASSERT_NE (c1Mode, nullptr);
    EXPECT_EQ (velocityScale->paramID, "velocityScaleChoice");
    EXPECT_EQ (velocityScale->name, "velocityScale");
    EXPECT_EQ (velocityScale->choices, juce::StringArray ({ "0", "127", "100" }));
    EXPECT_EQ (velocityScale->getIndex(), 1);
    EXPECT_EQ (c1Mode->paramID, "c1ModeChoice");
    EXPECT_EQ (c1Mode->name, "c1 Mode");
    EXPECT_EQ (c1Mode->choices, juce::StringArray ({ "0", "OFF", "ON" }));
    EXPECT_EQ (c1Mode->getIndex(), 1);
    EXPECT_EQ (c1Mode->getCurrentValueAsText(), "OFF");

    struct Row { const char* suffix; const char* name; int min, max, def; };
    // Row order is the order of a note's fields in the parameter list. The trailing spaces count,
    // because the note number is appended directly: "High Velocity " gives "High Velocity 60",
    // while "Low Velocity" gives "Low Velocity60".
    const Row rows[] = {
        { "_highV", "High Velocity ", 0, 127, 127 },     { "_highD", "High Delay ", -150, 150, 0 },
        { "_centerV", "Center Velocity ", 0, 127, 100 }, { "_centerD", "Center Delay ", -150, 150, 0 },
        { "_lowV", "Low Velocity", 0, 127, 0 },          { "_lowD", "Low Delay", -150, 150, 0 },
        { "_maxMs", "Max RandomMs ", -150, 150, 0 },     { "_minMs", "Min RandomMs ", -150, 150, 0 },
        { "_delayGain", "Delay Gain ", 0, 300, 100 },
    };

    for (int note = 0; note < 128; ++note)
    {
        for (int field = 0; field < 9; ++field)
        {
            const auto& row = rows[field];
            // The two choice parameters come first, then nine per note, so note 60, field 4 is at
            // 2 + 540 + 4 = 546.
            auto* parameter = dynamic_cast<juce::AudioParameterInt*> (parameters[2 + note * 9 + field]);
            ASSERT_NE (parameter, nullptr);
            ASSERT_EQ (parameter->paramID, "note" + juce::String (note) + row.suffix);
            ASSERT_EQ (parameter->name, row.name + juce::String (note));
            ASSERT_EQ (parameter->getRange().getStart(), row.min);
            ASSERT_EQ (parameter->getRange().getEnd(), row.max);
            ASSERT_EQ (parameter->get(), row.def) << parameter->paramID;
            ASSERT_TRUE (parameter->isAutomatable());
            ASSERT_EQ (parameter->getLabel(), "");
        }
    }

    EXPECT_EQ (parameters[2]->getName (64), "High Velocity 0");
    // The last index is 2 + 127 * 9 + 8 = 1153, and no note 128 follows it.
    EXPECT_EQ (dynamic_cast<juce::AudioParameterInt*> (parameters[1153])->paramID, "note127_delayGain");
    EXPECT_EQ (processor.getParameterTree().getParameter ("note128_highV"), nullptr);
    EXPECT_EQ (parameters[2 + 60 * 9 + 4]->getName (64), "Low Velocity60");
    EXPECT_EQ (parameters[2 + 60 * 9 + 0]->getName (64), "High Velocity 60");
}

TEST (ParameterSet, GetParamValueReadsOnlyIntegerParameters)
{
    HalvestraAudioProcessor processor;

    // Both choices stand at index 1 by default, yet read as 0 here because they are not integer
    // parameters. An unknown id gives the same 0, so the result alone cannot tell these cases
    // apart.
    EXPECT_EQ (processor.getParamValue ("velocityScaleChoice"), 0);
    EXPECT_EQ (processor.getParamValue ("c1ModeChoice"), 0);
    EXPECT_EQ (processor.getParamValue ("note7_delayGain"), 100);
    EXPECT_EQ (processor.getParamValue ("note7_highV"), 127);
    EXPECT_EQ (processor.getParamValue ("note7_lowD"), 0);
    EXPECT_EQ (processor.getParamValue ("noSuchParameter"), 0);

    setParameter (processor, "note7_lowD", -42);
    EXPECT_EQ (processor.getParamValue ("note7_lowD"), -42);
}

TEST (ParameterSet, ChoiceIndexesMapToScaleAndC1Mode)
{
    HalvestraAudioProcessor processor;

    // Indexes 0 and 1 share a result in both tables, and only index 2 differs: a scale of 100
    // instead of 127, and a C1 mode of 2 instead of 0.
    const std::pair<int, int> velocityScales[] = { { 0, 127 }, { 1, 127 }, { 2, 100 } };
    const std::pair<int, int> c1Modes[] = { { 0, 0 }, { 1, 0 }, { 2, 2 } };

    for (const auto& [index, scale] : velocityScales)
    {
        setParameter (processor, "velocityScaleChoice", index);
        EXPECT_EQ (processor.getVelocityScale(), scale) << "index " << index;
    }

    for (const auto& [index, mode] : c1Modes)
    {
        setParameter (processor, "c1ModeChoice", index);
        EXPECT_EQ (processor.getC1Mode(), mode) << "index " << index;
    }
}

//==============================================================================
TEST (SettingsStore, HoldsDefaultsUntilTheFirstBlockAndOnlyNotes0To127)
{
    HalvestraAudioProcessor processor;
    const GuiParams defaults;
    // Edited before the store is first filled, so the record must go on showing defaults until
    // prepareToPlay.
    setParameter (processor, "note60_lowD", -5);

    EXPECT_EQ (processor.getGuiParamsForNote (60), defaults);
    EXPECT_EQ (processor.getGuiParamsForNote (-1), defaults);

    processor.prepareToPlay (44100.0, 512);
    EXPECT_EQ (processor.getGuiParamsForNote (60).lowD, -5);
    EXPECT_EQ (processor.getGuiParamsForNote (-1), defaults);
    // Notes just outside 0 to 127 fall back to the default record instead of indexing past the
    // table.
    EXPECT_EQ (processor.getGuiParamsForNote (128), defaults);

    const auto records = processor.makeGuiParamsByNote();

    for (int note = 0; note < 128; ++note)
    {
        EXPECT_EQ (processor.getGuiParamsForNote (note), records[(size_t) note]) << "note " << note;
        // The sixth value is lowD, the only field that was edited. Every other note must still
        // equal the defaults, which shows that the edit did not spill into a neighbour.
        const auto expected = note == 60 ? GuiParams { 127, 0, 100, 0, 0, -5, 0, 0, 100 } : defaults;
        EXPECT_EQ (records[(size_t) note], expected) << "note " << note;
    }
}

TEST (SettingsStore, EveryParameterChangeReachesTheNextBlockWhicheverThreadMakesIt)
{
    HalvestraAudioProcessor processor;
    processor.prepareToPlay (44100.0, 512);

    setParameter (processor, "note60_highD", 40);
    std::thread host ([&] { setParameter (processor, "note61_delayGain", 250); });
    // Joining first makes sure the other thread's change is complete before the next block is
    // expected to pick it up.
    host.join();

    // This call has to come first, as it brings in the pending edits. The two checks after it read
    // the records directly.
    EXPECT_EQ (halvestra::test::settingsForNextBlock (processor, 60).highD, 40);
    EXPECT_EQ (processor.getGuiParamsForNote (61).delayGain, 250);
    EXPECT_EQ (processor.getGuiParamsForNote (62), GuiParams{});

    // Every one of the 1152 parameters is followed, not only a few.
    for (int note = 0; note < 128; ++note)
        for (int field = 0; field < 9; ++field)
            setParameter (processor, halvestra::makeNoteParameterId (note, field), field % 2 == 0 ? 7 : -7);

    processor.rebuildGuiParamsByNote();
    // Even fields get 7 and odd fields -7. The odd ones are the delays and minMs, whose range goes
    // down to -150, so nothing is clamped. Both values differ from every default, so a parameter
    // that was not followed would show up.
    const GuiParams sevens { 7, -7, 7, -7, 7, -7, 7, -7, 7 };

    for (int note = 0; note < 128; ++note)
        ASSERT_EQ (halvestra::test::settingsForNextBlock (processor, note), sevens) << "note " << note;
}

TEST (SettingsStore, KeepsItsRecordsWhileAStateLoadIsUnderWay)
{
    HalvestraAudioProcessor processor;
    // A separate store over the same tree lets the test choose exactly when a refresh happens,
    // without running blocks.
    halvestra::SettingsStore store (processor.getParameterTree());
    store.refresh();

    store.beginStateLoad();
    setParameter (processor, "note38_highD", 12);
    // This refresh falls between the begin and end calls, so it must leave the old record in place
    // even though the tree already holds 12.
    store.refresh();
    EXPECT_EQ (store.getRecord (38).highD, 0) << "half a load is never taken";

    store.endStateLoad();
    store.refresh();
    EXPECT_EQ (store.getRecord (38).highD, 12) << "the whole load is taken at the next refresh";
}

// Every state holds one "generation" in all nine fields of every note, so a record
// mixing two loads shows up as fields that disagree about the generation.
namespace
{
    // The first field is the generation itself, so a reader can rebuild the whole expected record
    // from it. Generation 3 gives 3, -147, 124, 147, 3, -3, 3, -3, 6. For the generations 0 to 7
    // used below, each value lies within its parameter's range and survives a save and load
    // unchanged.
    GuiParams generationRecord (int g)
    {
        return { g, g - 150, 127 - g, 150 - g, g, -g, g, -g, 2 * g };
    }
}

TEST (SettingsStore, TheAudioThreadNeverSeesARecordMixingTwoLoads)
{
    std::vector<juce::MemoryBlock> states;

    for (int g = 0; g < 8; ++g)
    {
        HalvestraAudioProcessor source;

        for (int note = 0; note < 128; ++note)
            halvestra::test::setNoteParameters (source, note, generationRecord (g));

        // Each state is saved from a fresh processor, and all of them are ready before the audio
        // thread starts.
        source.getStateInformation (states.emplace_back());
    }

    HalvestraAudioProcessor processor;
    // A generation must be in place before the reader starts. The default record has 127 in highV
    // and 0 in highD, whereas generation 127 would need -23 there, so defaults would be counted as
    // torn.
    processor.setStateInformation (states[0].getData(), (int) states[0].getSize());
    processor.prepareToPlay (44100.0, 512);

    std::atomic<bool> done { false };
    std::atomic<int> torn { 0 };
    std::atomic<long> blocks { 0 };

    std::thread audio ([&]
    {
        // Each pass runs a short block, then inspects all 128 records. Consistency is checked
        // within a record, so two notes are not compared with each other.
        while (! done.load())
        {
            halvestra::test::processBlock (processor, 16);

            for (int note = 0; note < 128; ++note)
            {
                const auto record = processor.getGuiParamsForNote (note);

                if (record != generationRecord (record.highV))
                    ++torn;
            }

            ++blocks;
        }
    });

    // Loads are made on the test's own thread while the other one keeps processing, cycling
    // through the eight states to make the two overlap often.
    for (int load = 0; load < 60; ++load)
    {
        const auto& state = states[(size_t) load % states.size()];
        processor.setStateInformation (state.getData(), (int) state.getSize());
    }

    // The flag must be set before the join, or the audio loop would never end.
    done = true;
    audio.join();

    EXPECT_EQ (torn.load(), 0);
    // Without at least one finished block, a torn count of zero would prove nothing.
    EXPECT_GT (blocks.load(), 0);
    // The last load is number 59, and 59 % 8 = 3, so generation 3 must be what remains once the
    // loads are over.
    EXPECT_EQ (halvestra::test::settingsForNextBlock (processor, 5), generationRecord ((int) (59 % states.size())));
}
