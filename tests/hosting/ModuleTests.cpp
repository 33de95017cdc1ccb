// The built Halvestra.vst3, loaded through JUCE's VST3 hosting as a DAW loads it.

#include "HostedModule.h"
#include "TestSupport.h"
#include "Validation.h"
#include "plugin/PluginProcessor.h"

#include <gtest/gtest.h>

#include <unistd.h>

using namespace halvestra::host;

namespace
{
    // The load is checked with EXPECT because ASSERT can only be used in a function that returns
    // void. A failed load is therefore still returned to the caller, so a test has to assert the
    // result itself before it touches `instance`.
    LoadedModule loadBuiltModule (double rate = 48000.0, int block = 512)
    {
        auto loaded = loadModule (halvestra::test::builtModule(), rate, block);
        EXPECT_TRUE (loaded) << loaded.error;
        return loaded;
    }
}

TEST (Module, HostSeesNameCategoryBusesAndMidi)
{
    auto loaded = loadBuiltModule();
    ASSERT_TRUE (loaded);
    auto& instance = *loaded.instance;

    EXPECT_EQ (loaded.description.name, "Halvestra");
    EXPECT_EQ (loaded.description.category, "Instrument|Synth");
    EXPECT_TRUE (loaded.description.isInstrument);
    EXPECT_EQ (loaded.description.manufacturerName, "Halvestra Audio");
    EXPECT_EQ (loaded.description.version, "0.0.1");
    EXPECT_EQ (instance.getTotalNumInputChannels(), 0);
    EXPECT_EQ (instance.getTotalNumOutputChannels(), 2);
    EXPECT_TRUE (instance.acceptsMidi());
    EXPECT_TRUE (instance.producesMidi());
    EXPECT_EQ (readUnitInfoProgramNames (instance), juce::StringArray ("Default"));
}

TEST (Module, HostSeesThePluginsOwnParametersWithDerivedIdsAndDefaults)
{
    auto loaded = loadBuiltModule();
    ASSERT_TRUE (loaded);

    const auto census = takeParameterCensus (*loaded.instance);
    // The reference is the same processor class built inside the test program, so the expected
    // IDs, names, defaults and texts come from the plug-in's code and not from a list kept here.
    // Adding a parameter then changes only the count below.
    HalvestraAudioProcessor reference;
    const auto& expected = reference.getParameters();

    // 1154 is 2 global choices (velocity scale and C1 mode) plus 9 settings for each of 128 notes:
    // three delays, three velocities, the delay gain, and the minimum and maximum of the random
    // range. The count is asserted before the loop, which uses one index for both lists and so
    // also relies on their order being the same.
    ASSERT_EQ (census.own.size(), 1154);
    EXPECT_EQ (census.bypass, 1);
    // VST3 has no plain MIDI controller events on input, so the framework adds a hidden parameter
    // per controller and channel: 128 controllers plus channel pressure and pitch bend, on 16
    // channels, 2080 in all.
    EXPECT_EQ (census.midiControllers, 16 * 130);

    for (int i = 0; i < census.own.size(); ++i)
    {
        auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (census.own[i]);
        auto* own = dynamic_cast<juce::RangedAudioParameter*> (expected[i]);
        ASSERT_NE (hosted, nullptr);
        ASSERT_EQ (hosted->getParameterID(), vst3ParameterIdFor (own->paramID)) << own->paramID;
        ASSERT_EQ (hosted->getName (128), own->getName (128));
        ASSERT_NEAR (hosted->getDefaultValue(), own->getDefaultValue(), 1.0e-6f) << own->paramID;
        // Both sides are freshly made and nothing has been set, so comparing the text of the
        // current values compares the texts of the defaults. Changing a parameter before this loop
        // would break that.
        ASSERT_EQ (hosted->getText (hosted->getValue(), 16), own->getCurrentValueAsText()) << own->paramID;
    }
}

TEST (Module, EditorOpensAndClosesRepeatedly)
{
    auto loaded = loadBuiltModule();
    ASSERT_TRUE (loaded);
    ASSERT_TRUE (loaded.instance->hasEditor());

    for (int i = 0; i < 5; ++i)
    {
        // The editor is owned by the loop body, so it is destroyed before the next one is created
        // and before the instance goes. An editor must not outlive its processor.
        std::unique_ptr<juce::AudioProcessorEditor> editor (loaded.instance->createEditor());
        ASSERT_NE (editor, nullptr);
    }
}

TEST (Module, PassesTheHostSideValidation)
{
    juce::StringArray failures;
    // The returned count decides the test. The callback sees each line of the validation's report
    // and keeps the failing ones, so that the message below can name them.
    const auto failed = validateModule (halvestra::test::builtModule(),
                                        [&] (const juce::String& line)
                                        {
                                            if (line.startsWith ("FAIL"))
                                                failures.add (line);
                                        });

    EXPECT_EQ (failed, 0) << failures.joinIntoString ("\n");
}

//==============================================================================
namespace
{
    struct HostedRun
    {
        std::vector<std::pair<int64_t, juce::MidiMessage>> out;
        std::vector<int64_t> blockStarts;
    };

    /** Feeds (position, message) events to a hosted instance at 120 BPM and 48 kHz until all are out. */
    HostedRun runHosted (juce::AudioPluginInstance& instance,
                         const std::vector<std::pair<int64_t, juce::MidiMessage>>& events, int blockSize = 512)
    {
        halvestra::test::TestPlayHead playHead;
        instance.setPlayHead (&playHead);
        instance.prepareToPlay (48000.0, blockSize);

        juce::AudioBuffer<float> audio (2, blockSize);
        juce::MidiBuffer midi;
        HostedRun run;

        // At 120 BPM and 48 kHz a beat is 24000 samples, so the run covers one second of input and
        // the beat that follows it. An event put in at or after sample 48000 may not come out
        // before the loop ends.
        for (int64_t start = 0; start < 24000 + 48000; start += blockSize)
        {
            // The same buffer carries a block's input in and its output back. Without clearing it,
            // the events that left in one block would be fed in again with the next.
            midi.clear();

            // Block ranges are half open, so an event falls in exactly one block. With 512 samples
            // a block, position 2047 goes to the block that starts at 1536, at offset 511, and
            // position 2048 to the next one, at offset 0.
            for (const auto& [position, message] : events)
                if (position >= start && position < start + blockSize)
                    midi.addEvent (message, (int) (position - start));

            playHead.timeInSamples = start;
            instance.processBlock (audio, midi);

            for (const auto metadata : midi)
                run.out.emplace_back (start + metadata.samplePosition, metadata.getMessage());
        }

        instance.releaseResources();
        // The play head is a local of this function, so the instance must let go of it before the
        // function returns.
        instance.setPlayHead (nullptr);
        return run;
    }
}

TEST (Module, NotesProgramChangesPolyPressureAndSysexLeaveOneBeatLaterToTheSample)
{
    auto loaded = loadBuiltModule();
    ASSERT_TRUE (loaded);

    const juce::uint8 sysex[] = { 0x7d, 0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x01, 0x02 };
    const std::vector<std::pair<int64_t, juce::MidiMessage>> events {
        { 17, juce::MidiMessage::noteOn (10, 36, (juce::uint8) 100) },
        { 600, juce::MidiMessage::aftertouchChange (10, 36, 55) },
        { 1000, juce::MidiMessage::programChange (3, 12) },
        { 1500, juce::MidiMessage::createSysExMessage (sysex, (int) sizeof (sysex)) },
        { 2047, juce::MidiMessage::noteOff (10, 36, (juce::uint8) 0) },
        { 2048, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 1) },
    };

    const auto run = runHosted (*loaded.instance, events);
    ASSERT_EQ (run.out.size(), events.size());

    for (size_t i = 0; i < events.size(); ++i)
    {
        // One beat at 120 BPM is 24000 samples at 48 kHz, so the event at 17 is due at 24017. All
        // events move by the same amount, so they leave in the order they went in and can be
        // compared by index.
        EXPECT_EQ (run.out[i].first, events[i].first + 24000) << i;
        EXPECT_TRUE (halvestra::test::sameBytes (run.out[i].second, events[i].second))
            << i << ": " << run.out[i].second.getDescription();
    }
}

TEST (Module, ControllersPitchBendAndChannelPressureLeaveOneBeatLaterWithTheirValues)
{
    auto loaded = loadBuiltModule();
    ASSERT_TRUE (loaded);

    // A VST3 host passes these as parameter changes of the plug-in's MIDI mapping.
    const std::vector<std::pair<int64_t, juce::MidiMessage>> events {
        { 100, juce::MidiMessage::controllerEvent (2, 7, 99) },
        { 1100, juce::MidiMessage::pitchWheel (2, 12000) },
        { 2100, juce::MidiMessage::channelPressureChange (2, 33) },
    };

    const auto run = runHosted (*loaded.instance, events);
    ASSERT_EQ (run.out.size(), events.size());

    for (size_t i = 0; i < events.size(); ++i)
    {
#if JUCE_MAJOR_VERSION >= 8
        const auto arrival = events[i].first; // JUCE 8's hosting passes them at their own sample
#else
        // Integer division rounds down to the block's start: positions 100, 1100 and 2100 become
        // 0, 1024 and 2048. The block length here must stay the same as the default of
        // `runHosted`.
        const auto arrival = events[i].first / 512 * 512; // JUCE 7's applies them at the block's first sample
#endif
        EXPECT_EQ (run.out[i].first, arrival + 24000) << i;
        EXPECT_TRUE (halvestra::test::sameBytes (run.out[i].second, events[i].second))
            << i << ": " << run.out[i].second.getDescription();
    }
}

TEST (Module, StateSavedByOneInstanceRestoresIntoAnother)
{
    auto first = loadBuiltModule();
    auto second = loadBuiltModule();
    ASSERT_TRUE (first && second);

    juce::String error;
    ASSERT_TRUE (applySetting (*first.instance, "note38_highD=12", error)) << error;
    ASSERT_TRUE (applySetting (*first.instance, "c1ModeChoice=2", error)) << error;

    juce::MemoryBlock hostState;
    first.instance->getStateInformation (hostState);

    // What a host saves is a wrapper round the plug-in's own state. The inner blob is taken out
    // here to look at its first bytes, after its size is known to be enough for the four-byte
    // read, and it is wrapped again further down.
    const auto pluginState = unwrapComponentState (hostState);
    ASSERT_GT (pluginState.getSize(), 9u);
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (pluginState.getData()), 0x21324356u);

    second.instance->setStateInformation (hostState.getData(), (int) hostState.getSize());

    auto* highD = findHostedParameter (*second.instance, "note38_highD");
    auto* c1Mode = findHostedParameter (*second.instance, "c1ModeChoice");
    ASSERT_NE (highD, nullptr);
    ASSERT_NE (c1Mode, nullptr);
    EXPECT_EQ (highD->getText (highD->getValue(), 16), "12");
    EXPECT_EQ (c1Mode->getText (c1Mode->getValue(), 16), "ON");

    // The plug-in's own blob, wrapped as a host would, loads the same way.
    auto third = loadBuiltModule();
    const auto rewrapped = wrapComponentState (pluginState);
    third.instance->setStateInformation (rewrapped.getData(), (int) rewrapped.getSize());
    auto* thirdHighD = findHostedParameter (*third.instance, "High Delay 38");
    ASSERT_NE (thirdHighD, nullptr);
    EXPECT_EQ (thirdHighD->getText (thirdHighD->getValue(), 16), "12");
}

TEST (Module, SettingsMadeThroughTheHostMoveNotes)
{
    auto loaded = loadBuiltModule();
    ASSERT_TRUE (loaded);

    juce::String error;
    ASSERT_TRUE (applySetting (*loaded.instance, "note38_centerD=10", error)) << error;
    EXPECT_FALSE (applySetting (*loaded.instance, "note38_centerD=151", error));
    // The refused settings must also leave the accepted one alone: the run below still finds the
    // snare 10 ms late. A value of 151 that was clamped to 150 would show up there as 7200
    // samples.
    EXPECT_TRUE (error.contains ("range")) << error;
    EXPECT_FALSE (applySetting (*loaded.instance, "note200_centerD=1", error));
    EXPECT_TRUE (error.contains ("unknown parameter")) << error;
    EXPECT_FALSE (applySetting (*loaded.instance, "note38_centerD", error));

    const auto run = runHosted (*loaded.instance,
                                { { 0, juce::MidiMessage::noteOn (10, 38, (juce::uint8) 100) },
                                  { 0, juce::MidiMessage::noteOn (10, 42, (juce::uint8) 100) } });
    ASSERT_EQ (run.out.size(), 2u);
    // Both notes enter at sample 0 with the snare first. Its 10 ms are 480 samples at 48 kHz, so
    // the hi-hat, which has no delay of its own, overtakes it.
    EXPECT_EQ (run.out[0].first, 24000);
    EXPECT_EQ (run.out[0].second.getNoteNumber(), 42);
    EXPECT_EQ (run.out[1].first, 24000 + 480);
    EXPECT_EQ (run.out[1].second.getNoteNumber(), 38);
}

namespace
{
    size_t residentBytes()
    {
        // The second field of Linux's statm is the resident set, counted in pages, so it is
        // multiplied by the page size to get bytes.
        const auto statm = juce::File ("/proc/self/statm").loadFileAsString();
        const auto pages = juce::StringArray::fromTokens (statm, " ", "")[1].getLargeIntValue();
        return (size_t) pages * (size_t) sysconf (_SC_PAGESIZE);
    }
}

TEST (Module, HundredsOfInstancesComeAndGoWithoutGrowingMemory)
{
    // Sanitizers hold freed memory back on purpose (AddressSanitizer's quarantine), so
    // there the loop is run for what they report and only plain builds weigh memory.
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    constexpr int numInstances = 60;
    constexpr bool weighMemory = false;
#else
    constexpr int numInstances = 300;
    constexpr bool weighMemory = true;
#endif

    // The lambda returns void so that ASSERT can be used in it. A failed assertion leaves only
    // this one run, not the whole test.
    const auto runInstance = []
    {
        auto loaded = loadModule (halvestra::test::builtModule(), 48000.0, 256);
        ASSERT_TRUE (loaded) << loaded.error;

        halvestra::test::TestPlayHead playHead;
        auto& instance = *loaded.instance;
        instance.setPlayHead (&playHead);
        instance.prepareToPlay (48000.0, 256);

        juce::AudioBuffer<float> audio (2, 256);
        juce::MidiBuffer midi;

        // 32 blocks of 256 samples are 8192 samples, less than the 24000 of a beat at 120 BPM, so
        // each instance is saved, restored and released while its notes are still waiting to
        // leave.
        for (int block = 0; block < 32; ++block)
        {
            midi.clear();
            midi.addEvent (juce::MidiMessage::noteOn (1, 36 + block % 12, (juce::uint8) 100), block % 256);
            instance.processBlock (audio, midi);
        }

        juce::MemoryBlock state;
        instance.getStateInformation (state);
        instance.setStateInformation (state.getData(), (int) state.getSize());
        instance.releaseResources();
        instance.setPlayHead (nullptr);
    };

    // A fifth of the runs come first and are not weighed, so that what is allocated once, such as
    // caches and the allocator's own pools, is already in place when the first reading is taken.
    for (int i = 0; i < numInstances / 5; ++i)
        runInstance();

    const auto before = residentBytes();

    for (int i = 0; i < numInstances; ++i)
        runInstance();

    // Both readings become doubles before the subtraction, because the unsigned difference would
    // wrap to a huge number if memory shrank.
    const auto growth = (double) residentBytes() - (double) before;

    if (weighMemory)
    {
        // 16 MB over 300 instances is about 55 KB each, so a leak larger than that per instance
        // fails, while small swings of the allocator pass.
        EXPECT_LT (growth, 16.0 * 1024 * 1024) << "resident memory grew by " << growth / (1024 * 1024) << " MB";
    }
}
