/*
 * Loads a built plug-in module, drives it as a host would and reports the outcome of each check.
 * validateModule owns the counters, and runChecks goes through the checks in a fixed order, most
 * of them on one loaded instance. The helpers make random MIDI traffic, set random parameter
 * values and read them back as text. Order matters: a failed scan or load ends the run, and the
 * parameter values saved for the first state check are what the later state checks compare
 * against.
 */
#include "Validation.h"
#include "HostPlayHead.h"
#include "HostedModule.h"
#include "plugin/ParameterLayout.h"

#include <cmath>

namespace halvestra::host
{
    namespace
    {
        // Holds the printer by reference, so the function handed in must outlive this object.
        class Checks
        {
        public:
            explicit Checks (const std::function<void (const juce::String&)>& printer)
                : print (printer)
            {
            }

            // A failure is counted but does not stop anything; the caller decides whether the run
            // can go on.
            void expect (const juce::String& name, bool ok, const juce::String& detail = {})
            {
                print ((ok ? "PASS  " : "FAIL  ") + name
                       + (detail.isNotEmpty() ? "  (" + detail + ")" : juce::String()));
                (ok ? passed : failed)++;
            }

            int passed = 0, failed = 0;

        private:
            const std::function<void (const juce::String&)>& print;
        };

        juce::MidiMessage randomEvent (juce::Random& random)
        {
            // The end of a juce::Range is exclusive, so this gives channels 1 to 16.
            const auto channel = random.nextInt ({ 1, 17 });

            switch (random.nextInt (8))
            {
                case 0:
                    // Velocity starts at 1 because a MIDI note-on with velocity 0 means note-off.
                    return juce::MidiMessage::noteOn (channel, random.nextInt (128),
                                                      (juce::uint8) random.nextInt ({ 1, 128 }));
                case 1:
                    return juce::MidiMessage::noteOff (channel, random.nextInt (128),
                                                       (juce::uint8) random.nextInt (128));
                case 2:
                    // Stops at controller 119, since 120 to 127 are channel mode messages such as
                    // all notes off.
                    return juce::MidiMessage::controllerEvent (channel, random.nextInt (120), random.nextInt (128));
                case 3:
                    return juce::MidiMessage::pitchWheel (channel, random.nextInt (16384));
                case 4:
                    return juce::MidiMessage::channelPressureChange (channel, random.nextInt (128));
                case 5:
                    return juce::MidiMessage::aftertouchChange (channel, random.nextInt (128), random.nextInt (128));
                case 6:
                    return juce::MidiMessage::programChange (channel, random.nextInt (128));
                default:
                    break;
            }

            const juce::uint8 payload[] = { 0x7d, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09 };
            // createSysExMessage adds the start and end bytes itself, so the payload holds
            // neither.
            return juce::MidiMessage::createSysExMessage (payload, (int) sizeof (payload));
        }

        // Asks for exact zeros: a single non-zero sample in one channel is enough to fail.
        bool isSilent (const juce::AudioBuffer<float>& audio)
        {
            for (int channel = 0; channel < audio.getNumChannels(); ++channel)
                if (audio.getMagnitude (channel, 0, audio.getNumSamples()) > 0.0f)
                    return false;

            return true;
        }

        /** Processes random traffic at one rate and block size; counts notes in and out. */
        juce::String processTraffic (juce::AudioPluginInstance& instance, double rate, int maxBlock,
                                     juce::Random& random)
        {
            // Lives only as long as this call, so the instance must let go of it before the
            // return.
            HostPlayHead playHead;
            instance.setPlayHead (&playHead);
            instance.prepareToPlay (rate, maxBlock);

            juce::AudioBuffer<float> audio (std::max (1, instance.getTotalNumOutputChannels()), maxBlock);
            juce::MidiBuffer midi;
            int notesIn = 0, notesOut = 0;
            bool silent = true;
            const auto sendingBlocks = 200;
            // Notes still held back when sending stops would count as lost, so empty blocks follow
            // to let them out. Their number is worked out at full block size: at 44100 Hz and 512
            // samples, 66150 / 512 rounds up to 130, plus 2 makes 132.
            const auto drainingBlocks = (int) std::ceil (rate * 1.5 / maxBlock) + 2;

            for (int block = 0; block < sendingBlocks + drainingBlocks; ++block)
            {
                // Hosts may pass fewer samples than they prepared for, so block lengths vary from
                // 1 to maxBlock.
                const auto numSamples = random.nextInt ({ 1, maxBlock + 1 });
                // Resizes within the memory already allocated and keeps no contents, hence the
                // clear that follows; leftovers would spoil the silence test.
                audio.setSize (audio.getNumChannels(), numSamples, false, false, true);
                audio.clear();
                midi.clear();

                if (block < sendingBlocks)
                {
                    // Adds 0 to 5 events; a draw of 0 leaves the block without MIDI.
                    for (int i = random.nextInt (6); --i >= 0;)
                    {
                        const auto event = randomEvent (random);
                        notesIn += event.isNoteOnOrOff() ? 1 : 0;
                        // The position stays below numSamples, so the event lies inside this
                        // block.
                        midi.addEvent (event, random.nextInt (numSamples));
                    }
                }

                instance.processBlock (audio, midi);
                silent = silent && isSilent (audio);

                // processBlock works in place: the buffer that carried the input now holds the
                // module's output.
                for (const auto metadata : midi)
                    notesOut += metadata.getMessage().isNoteOnOrOff() ? 1 : 0;
            }

            instance.releaseResources();
            // Detached here because the play head is about to be destroyed and the instance goes
            // on to be used.
            instance.setPlayHead (nullptr);

            juce::String problems;

            if (! silent)
                problems << "audio output not silent; ";

            // Compares totals of note-ons and note-offs together, not which notes they were.
            if (notesIn != notesOut)
                problems << juce::String (notesIn) << " notes in but " << juce::String (notesOut) << " out; ";

            return problems;
        }

        // Compared as the plug-in shows them: a host may set values between a parameter's steps.
        juce::StringArray parameterValues (juce::AudioPluginInstance& instance)
        {
            juce::StringArray values;

            for (auto* parameter : takeParameterCensus (instance).own)
                values.add (parameter->getText (parameter->getValue(), 32));

            return values;
        }

        // While a host reports that it is playing, JUCE's wrapper hands parameter
        // changes to the processor only with the next processed block, as hosts do.
        void deliverParameterChanges (juce::AudioPluginInstance& instance)
        {
            instance.prepareToPlay (44100.0, 64);
            juce::AudioBuffer<float> audio (std::max (1, instance.getTotalNumOutputChannels()), 64);
            juce::MidiBuffer midi;
            instance.processBlock (audio, midi);
            instance.releaseResources();
        }

        void randomiseParameters (juce::AudioPluginInstance& instance, juce::Random& random)
        {
            for (auto* parameter : takeParameterCensus (instance).own)
            {
                // At least 2 steps, or the division below would be by zero. With 5 steps the
                // values drawn are 0, 0.25, 0.5, 0.75 and 1.
                const auto steps = std::max (2, parameter->getNumSteps());
                parameter->setValueNotifyingHost ((float) random.nextInt (steps) / (float) (steps - 1));
            }

            // Without this, values read or saved right afterwards could still be the old ones.
            deliverParameterChanges (instance);
        }

        bool layoutAccepted (juce::AudioPluginInstance& instance, const juce::AudioChannelSet& output)
        {
            // A copy of the current layout in which only the main output changes. The instance is
            // asked about it, and the layout is not applied.
            auto layout = instance.getBusesLayout();

            if (layout.outputBuses.isEmpty())
                return false;

            layout.outputBuses.getReference (0) = output;
            return instance.checkBusesLayoutSupported (layout);
        }
    }

    /** Runs the checks in order; returns false when one that the rest depend on failed, so that
        they could not run. */
    static bool runChecks (const juce::File& bundle, Checks& checks)
    {
        // The fixed seed gives the same sequence of draws on each run, so a failure can be
        // repeated.
        juce::Random random (20261215);

        juce::VST3PluginFormat format;
        juce::OwnedArray<juce::PluginDescription> types;

        // A missing bundle leaves the list empty and fails the next check with "0 found".
        if (bundle.exists())
            format.findAllTypesForFile (types, bundle.getFullPathName());

        checks.expect ("scan finds one plug-in", types.size() == 1, juce::String (types.size()) + " found");

        if (types.size() != 1)
            return false;

        const auto& description = *types.getFirst();
        checks.expect ("scan reports name, category and instrument",
                       description.name == "Halvestra" && description.category == "Instrument|Synth"
                           && description.isInstrument,
                       description.name + ", " + description.category);

        auto loaded = loadModule (bundle, 44100.0, 512);
        checks.expect ("instantiate", static_cast<bool> (loaded), loaded.error);

        if (! loaded)
            return false;

        auto& instance = *loaded.instance;
        const auto census = takeParameterCensus (instance);

        checks.expect ("buses: no input, stereo output",
                       instance.getTotalNumInputChannels() == 0 && instance.getTotalNumOutputChannels() == 2);
        checks.expect ("MIDI in and out", instance.acceptsMidi() && instance.producesMidi());
        checks.expect (juce::String (halvestra::numParameters) + " parameters of its own",
                       census.own.size() == halvestra::numParameters, juce::String (census.own.size()));
        const auto programs = readUnitInfoProgramNames (instance);
        checks.expect ("one program, with a name", programs.size() == 1 && programs[0].isNotEmpty(),
                       programs.joinIntoString (", "));
        checks.expect ("mono and stereo outputs accepted",
                       layoutAccepted (instance, juce::AudioChannelSet::mono())
                           && layoutAccepted (instance, juce::AudioChannelSet::stereo()));
        checks.expect ("quad and 5.1 outputs refused",
                       ! layoutAccepted (instance, juce::AudioChannelSet::quadraphonic())
                           && ! layoutAccepted (instance, juce::AudioChannelSet::create5point1()));

        // The last pair is the extreme case: every block is a single sample, and draining takes
        // 33075 + 2 blocks. The generator runs on from pair to pair, so they do not repeat the
        // same traffic.
        for (const auto& [rate, block] :
             { std::pair { 44100.0, 512 }, { 48000.0, 64 }, { 96000.0, 2048 }, { 22050.0, 1 } })
        {
            const auto problems = processTraffic (instance, rate, block, random);
            checks.expect ("process MIDI at " + juce::String (rate, 0) + " Hz, blocks up to " + juce::String (block),
                           problems.isEmpty(), problems);
        }

        randomiseParameters (instance, random);
        const auto saved = parameterValues (instance);
        juce::MemoryBlock state;
        instance.getStateInformation (state);

        // Moves the values away from the saved ones, so that a match afterwards comes from the
        // restored state and not from values left in place.
        randomiseParameters (instance, random);
        instance.setStateInformation (state.getData(), (int) state.getSize());
        checks.expect ("state restores every parameter", parameterValues (instance) == saved);

        {
            auto second = loadModule (bundle, 44100.0, 512);
            // setStateInformation returns nothing, so the comma supplies the true. If loading
            // fails, the && skips the call, and `restored` then keeps the check below from
            // dereferencing a missing instance.
            const auto restored = second
                && (second.instance->setStateInformation (state.getData(), (int) state.getSize()), true);
            checks.expect ("state restores into a new instance",
                           restored && parameterValues (*second.instance) == saved);
        }

        {
            juce::MemoryBlock garbage;

            // Appends one byte of the counter each time, which on a little-endian machine runs
            // from 0 to 255 sixteen times over.
            for (int i = 0; i < 4096; ++i)
                garbage.append (&i, 1);

            // The cut is made to the unwrapped state, which is then wrapped again, so the damage
            // lies inside the wrapper and not in it.
            const auto pluginState = unwrapComponentState (state);
            const auto truncated = wrapComponentState (
                juce::MemoryBlock (pluginState.getData(), pluginState.getSize() / 2));

            instance.setStateInformation (garbage.getData(), (int) garbage.getSize());
            instance.setStateInformation (truncated.getData(), (int) truncated.getSize());
            instance.setStateInformation (nullptr, 0);
            // The instance still holds the saved values from the restore above. One comparison
            // covers all three bad states, so a failure does not tell which of them did it.
            checks.expect ("garbage and truncated states change nothing", parameterValues (instance) == saved);
        }

        {
            const auto hasEditor = instance.hasEditor();
            // The scope closes the editor before the instance is released below; an editor must
            // not outlive its processor.
            std::unique_ptr<juce::AudioProcessorEditor> editor (instance.createEditor());
            checks.expect ("editor opens and closes", hasEditor && editor != nullptr);
        }

        // `instance` refers to what is destroyed here and must not be used after this line.
        loaded.instance.reset();

        auto allLoaded = true;

        // Each module is a temporary, closed again before the next one loads; the first failure
        // ends the loop.
        for (int i = 0; i < 20 && allLoaded; ++i)
            allLoaded = static_cast<bool> (loadModule (bundle, 48000.0, 256));

        checks.expect ("20 instances created and closed", allLoaded);
        return true;
    }

    int validateModule (const juce::File& bundle, const std::function<void (const juce::String&)>& print)
    {
        Checks checks (print);

        // Both early exits follow a failed check, so the count returned below is never 0 for a
        // stopped run.
        if (! runChecks (bundle, checks))
            print ("STOP  the other checks need a module that loads");

        print ("validation: " + juce::String (checks.passed) + " passed, " + juce::String (checks.failed) + " failed");
        return checks.failed;
    }
}
