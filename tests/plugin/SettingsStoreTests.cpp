// The per-note settings the audio thread reads: following the parameters, whole across loads.

#include "ProcessorProbe.h"
#include "TestSupport.h"
#include "plugin/PluginProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using halvestra::test::ProcessorProbe;

using halvestra::test::record;
using halvestra::test::setParameter;

//==============================================================================
TEST (SettingsStore, HoldsDefaultsUntilTheFirstBlockAndOnlyNotes0To127)
{
    HalvestraAudioProcessor processor;
    const GuiParams defaults;
    // The parameter changes before prepareToPlay, so the records must still show the default for
    // note 60 just below, and -5 only after preparing.
    setParameter (processor, "note60_lowD", -5);

    EXPECT_EQ (ProcessorProbe::getGuiParamsForNote (processor, 60), defaults);
    EXPECT_EQ (ProcessorProbe::getGuiParamsForNote (processor, -1), defaults);

    processor.prepareToPlay (44100.0, 512);
    EXPECT_EQ (ProcessorProbe::getGuiParamsForNote (processor, 60).lowD, -5);
    // Notes outside 0 to 127 read as a default record instead of reaching past the table, on both
    // sides of the range.
    EXPECT_EQ (ProcessorProbe::getGuiParamsForNote (processor, -1), defaults);
    EXPECT_EQ (ProcessorProbe::getGuiParamsForNote (processor, 128), defaults);

    // These records are built from the parameters on demand. Comparing them note by note shows
    // that what the audio side holds is the same, and that changing note 60 touched no other note.
    const auto records = ProcessorProbe::makeGuiParamsByNote (processor);

    for (int note = 0; note < 128; ++note)
    {
        EXPECT_EQ (ProcessorProbe::getGuiParamsForNote (processor, note), records[(size_t) note]) << "note " << note;
        const auto expected = note == 60 ? record().low (0, -5) : defaults;
        EXPECT_EQ (records[(size_t) note], expected) << "note " << note;
    }
}

TEST (SettingsStore, EveryParameterChangeReachesTheNextBlockWhicheverThreadMakesIt)
{
    HalvestraAudioProcessor processor;
    processor.prepareToPlay (44100.0, 512);

    setParameter (processor, "note60_highD", 40);
    // The thread is joined before the next block, so the change is complete by then. What is
    // tested is that a change from another thread is noticed, not a race.
    std::thread host ([&] { setParameter (processor, "note61_delayGain", 250); });
    host.join();

    EXPECT_EQ (halvestra::test::settingsForNextBlock (processor, 60).highD, 40);
    // The call above has already brought the records up to date for the coming block, so notes 61
    // and 62 can be read directly.
    EXPECT_EQ (ProcessorProbe::getGuiParamsForNote (processor, 61).delayGain, 250);
    EXPECT_EQ (ProcessorProbe::getGuiParamsForNote (processor, 62), GuiParams {});

    // Every one of the 1152 parameters is followed, not only a few.
    for (int note = 0; note < 128; ++note)
        for (int field = 0; field < 9; ++field)
            setParameter (processor, halvestra::makeNoteParameterId (note, field), field % 2 == 0 ? 7 : -7);

    processor.rebuildGuiParamsByNote();
    // Even field numbers were set to 7 and odd ones to -7, so a field that was missed or mixed up
    // with its neighbour makes the record differ.
    const GuiParams sevens = record().high (7, -7).center (7, -7).low (7, -7).randomBetween (-7, 7).gain (7);

    for (int note = 0; note < 128; ++note)
        ASSERT_EQ (halvestra::test::settingsForNextBlock (processor, note), sevens) << "note " << note;
}

TEST (SettingsStore, KeepsItsRecordsWhileAStateLoadIsUnderWay)
{
    HalvestraAudioProcessor processor;
    // The test makes a store of its own on the processor's parameters, so it decides itself when
    // refresh runs, with no block in between.
    halvestra::SettingsStore store (processor.getParameterTree());
    store.refresh();

    {
        // The load lasts as long as this object lives. The closing brace ends it, and only the
        // refresh after that may take the new values.
        const halvestra::SettingsStore::StateLoad loading (store);
        setParameter (processor, "note38_highD", 12);
        setParameter (processor, halvestra::c1ModeChoiceId, 2);
        store.refresh();
        EXPECT_EQ (store.getRecord (38).highD, 0) << "half a load is never taken";
        EXPECT_FALSE (store.isC1ModeOn()) << "nor its C1 mode";
    }

    store.refresh();
    EXPECT_EQ (store.getRecord (38).highD, 12) << "the whole load is taken at the next refresh";
    EXPECT_TRUE (store.isC1ModeOn());
}

TEST (SettingsStore, TheGrooveReachesTheNextBlockWholeAndWaitsForALoadUnderWay)
{
    HalvestraAudioProcessor processor;
    halvestra::SettingsStore store (processor.getParameterTree());
    store.refresh();
    EXPECT_FALSE (store.currentGroove().on);

    halvestra::GrooveSettings groove;
    groove.on = true;
    groove.grid = halvestra::GrooveGrid::eighthTriplets;
    groove.offsets[127] = { -100, 0, 100, 0, 0, 0 };
    // Setting a groove and taking it over are two steps: getGroove gives what was set last, while
    // currentGroove gives what the latest successful refresh took for the audio side.
    store.setGroove (groove);
    EXPECT_FALSE (store.currentGroove().on) << "not before the next block";
    store.refresh();
    EXPECT_EQ (store.currentGroove(), groove);

    {
        const halvestra::SettingsStore::StateLoad loading (store);
        // An empty GrooveSettings stands for the default, so during the load the two getters
        // disagree: the set groove is already default and the current one is still the old one.
        store.setGroove ({});
        store.refresh();
        EXPECT_EQ (store.currentGroove(), groove) << "half a load is never taken";
        EXPECT_TRUE (store.getGroove().isDefault()) << "what was set reads back at once";
    }

    store.refresh();
    EXPECT_TRUE (store.currentGroove().isDefault());
}

// Every state holds one "generation" in all nine fields of every note, so a record
// mixing two loads shows up as fields that disagree about the generation.
namespace
{
    GuiParams generationRecord (int g)
    {
        // For generation 3 this gives high (3, -147), centre (124, 147), low (3, -3), a random
        // range of -3 to 3 and a gain of 6. As highV is the generation itself, a reader can work
        // out what the other eight fields should be.
        return record().high (g, g - 150).center (127 - g, 150 - g).low (g, -g).randomBetween (-g, g).gain (2 * g);
    }
}

TEST (SettingsStore, TheAudioThreadNeverSeesARecordMixingTwoLoads)
{
    std::vector<juce::MemoryBlock> states;

    for (int g = 0; g < 8; ++g)
    {
        // A fresh processor for each generation keeps anything from the previous one out of the
        // saved state.
        HalvestraAudioProcessor source;

        for (int note = 0; note < 128; ++note)
            halvestra::test::setNoteParameters (source, note, generationRecord (g));

        source.getStateInformation (states.emplace_back());
    }

    HalvestraAudioProcessor processor;
    // The first state is loaded before the audio thread starts, since default records would not
    // fit any generation and would be counted as torn.
    processor.setStateInformation (states[0].getData(), (int) states[0].getSize());
    processor.prepareToPlay (44100.0, 512);

    std::atomic<bool> done { false };
    std::atomic<int> torn { 0 };
    std::atomic<long> blocks { 0 };

    std::thread audio (
        [&]
        {
            while (! done.load())
            {
                // The block is what takes over new settings, and the records are read afterwards
                // on the same thread, as the audio side would see them.
                halvestra::test::processBlock (processor, 16);

                for (int note = 0; note < 128; ++note)
                {
                    const auto record = ProcessorProbe::getGuiParamsForNote (processor, note);

                    // The record is checked against the generation its own highV names. Two notes
                    // may come from different loads without being counted; only a mix within one
                    // record is.
                    if (record != generationRecord (record.highV))
                        ++torn;
                }

                ++blocks;
            }
        });

    for (int load = 0; load < 60; ++load)
    {
        const auto& state = states[(size_t) load % states.size()];
        processor.setStateInformation (state.getData(), (int) state.getSize());
    }

    // Joining comes before the counters are read, so they are final.
    done = true;
    audio.join();

    EXPECT_EQ (torn.load(), 0);
    // Without at least one finished block the count of torn records would be zero for want of
    // reading any.
    EXPECT_GT (blocks.load(), 0);
    // The last load has index 59, and 59 % 8 = 3, so generation 3 must be in force.
    EXPECT_EQ (halvestra::test::settingsForNextBlock (processor, 5), generationRecord ((int) (59 % states.size())));
}
