#include "ReusableProcessor.h"
#include "ProcessorProbe.h"

namespace halvestra::fuzz
{
    ReusableProcessor::ReusableProcessor()
    {
        processor.getStateInformation (defaults);
    }

    HalvestraAudioProcessor& ReusableProcessor::clean()
    {
        processor.setPlayHead (nullptr);
        playOutWhatIsInFlight();

        // A processor whose state already saves as the defaults would load them to no effect.
        processor.getStateInformation (current);

        if (current != defaults)
            processor.setStateInformation (defaults.getData(), (int) defaults.getSize());

        processor.setSync ({});
        processor.setRepeat ({});
        processor.setGroove ({});
        return processor;
    }

    void ReusableProcessor::playOutWhatIsInFlight()
    {
        // Sessions end with the queue drained; this is for one that stopped before its end.
        if (test::ProcessorProbe::getNumScheduledMessages (processor) == 0)
            return;

        juce::AudioBuffer<float> audio (2, 8192);
        juce::MidiBuffer midi;

        while (test::ProcessorProbe::getNumScheduledMessages (processor) > 0)
        {
            midi.clear();
            processor.processBlock (audio, midi);
        }
    }
}
