// What the processor tells a host about itself, its programs, and prepareToPlay.

#include "ProcessorProbe.h"
#include "TestSupport.h"
#include "plugin/PluginFactory.h"
#include "plugin/PluginProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

using halvestra::test::ProcessorProbe;

using halvestra::test::setParameter;

//==============================================================================
TEST (ProcessorShell, FreshProcessorDescribesItself)
{
    HalvestraAudioProcessor processor;

    EXPECT_EQ (processor.getName(), "Halvestra");
    EXPECT_TRUE (processor.acceptsMidi());
    EXPECT_TRUE (processor.producesMidi());
    // False although MIDI goes in and out: the processor also has an audio output, with two
    // channels by default.
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
    EXPECT_TRUE (processor.hasEditor());
    EXPECT_EQ (processor.getTotalNumInputChannels(), 0);
    EXPECT_EQ (processor.getTotalNumOutputChannels(), 2);
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (ProcessorProbe::getCurrentSamplePosition (processor), 0);
    EXPECT_EQ (ProcessorProbe::getNumScheduledMessages (processor), 0u);
}

TEST (ProcessorShell, AcceptsOnlyMonoOrStereoMainOutput)
{
    using Set = juce::AudioChannelSet;
    HalvestraAudioProcessor processor;

    struct Case
    {
        std::vector<Set> inputs;
        std::vector<Set> outputs;
        bool accepted;
    };
    // Only the first output decides. The stereo and 5.1 inputs make no difference, and a
    // quadraphonic second output is accepted; a main output that is absent or disabled is refused,
    // even beside a stereo input.
    const Case cases[] = {
        { {}, { Set::stereo() }, true },
        { {}, { Set::mono() }, true },
        { { Set::stereo() }, { Set::mono() }, true },
        { { Set::create5point1() }, { Set::stereo() }, true },
        { {}, { Set::stereo(), Set::quadraphonic() }, true },
        { {}, { Set::quadraphonic() }, false },
        { {}, { Set::create5point1() }, false },
        { { Set::stereo() }, {}, false },
        { {}, {}, false },
        { {}, { Set::disabled() }, false },
    };

    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.addArray (c.inputs.data(), (int) c.inputs.size());
        layout.outputBuses.addArray (c.outputs.data(), (int) c.outputs.size());

        // front() on an empty vector is undefined, so the cases without outputs print "none"
        // instead.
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
    EXPECT_EQ (processor.getProgramName (1), "");
    EXPECT_EQ (processor.getProgramName (-1), "");

    // Index 3 is past the only program, while the rename names one that exists; both calls are
    // ignored.
    processor.setCurrentProgram (3);
    processor.changeProgramName (0, "Renamed");
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getProgramName (0), "Default");
}

TEST (ProcessorShell, AHostThreadBuildsThePlugInWhileTheMessageThreadWaits)
{
    std::atomic<bool> heldDuringConstruction { false }, hostDone { false };
    // Both functions return a bare pointer that the caller owns. Held here, the processors outlive
    // the host thread and are destroyed on the test's own thread.
    std::unique_ptr<juce::AudioProcessor> builtByHelper, builtByFactory;

    std::thread host (
        [&]
        {
            builtByHelper.reset (halvestra::createWhileMessageThreadWaits (
                [&]
                {
                    // Asked from inside the builder on the host thread, which is not the message
                    // thread, so true means that this thread holds the message manager's lock
                    // during construction.
                    heldDuringConstruction =
                        juce::MessageManager::getInstance()->currentThreadHasLockedMessageManager();
                    return new HalvestraAudioProcessor();
                }));

            builtByFactory.reset (createPluginFilter());
            // Set last, after both builds: the pump stops once it sees this, and a build still
            // waiting for the message thread would then hang.
            hostDone = true;
        });

    // Messages must be served before the join. Joining first would leave this thread waiting for
    // the host thread while that one waits for the message thread.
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

    // Until prepared, the delay model converts at 44.1 kHz whatever the host reports.
    halvestra::test::TestPlayHead playHead;
    processor.setPlayHead (&playHead);
    // This sets the framework's rate, not the prepared one. If the delay were converted with it,
    // the beat would be 500 ms * 48 = 24000 samples instead of 500 * 44.1 = 22050.
    processor.setRateAndBufferSizeDetails (48000.0, 256);
    EXPECT_EQ (ProcessorProbe::calculateDelayTime (processor, {}, GuiParams {}, 0), 22050) << "one beat at 120 BPM";

    processor.prepareToPlay (48000.0, 256);
    EXPECT_EQ (ProcessorProbe::calculateDelayTime (processor, {}, GuiParams {}, 0), 24000);

    processor.processBlock (audio, midi);
    processor.processBlock (audio, midi);
    // Two blocks of 256 samples move the clock to 512, which gives the second prepareToPlay
    // something to reset.
    EXPECT_EQ (ProcessorProbe::getCurrentSamplePosition (processor), 512);

    setParameter (processor, "note60_highD", 40);
    EXPECT_EQ (ProcessorProbe::getGuiParamsForNote (processor, 60).highD, 0)
        << "taken at the next block or prepareToPlay";

    // No block runs after the parameter change, so the 40 read below can only have been taken by
    // this call. The beat is still 500 ms, as tempo and play head are unchanged, but at 96 kHz it
    // is 48000 samples.
    processor.prepareToPlay (96000.0, 64);
    EXPECT_EQ (ProcessorProbe::getCurrentSamplePosition (processor), 0);
    EXPECT_EQ (ProcessorProbe::calculateDelayTime (processor, {}, GuiParams {}, 0), 48000);
    EXPECT_EQ (ProcessorProbe::getGuiParamsForNote (processor, 60).highD, 40);
}
