#include "RenderReport.h"

namespace halvestra::host
{
    namespace
    {
        juce::String kindOf (const juce::MidiMessage& m)
        {
            if (m.isNoteOn())
                return "note-on";
            if (m.isNoteOff())
                return "note-off";
            if (m.isController())
                return "cc " + juce::String (m.getControllerNumber());
            if (m.isPitchWheel())
                return "pitch-bend";
            if (m.isChannelPressure())
                return "pressure";
            if (m.isAftertouch())
                return "poly-press";
            if (m.isProgramChange())
                return "program";
            if (m.isSysEx())
                return "sysex";
            return "other";
        }

        juce::String column (const juce::String& text, int width)
        {
            return text.paddedLeft (' ', width);
        }
    }

    juce::String formatRenderReport (const RenderResult& result, double sampleRate)
    {
        juce::String text;
        text << column ("event", 11) << column ("ch", 4) << column ("note", 9) << column ("vel", 5)
             << column ("in ms", 11) << column ("out ms", 11) << column ("shift ms", 10) << "\n";

        double minShift = 0.0, maxShift = 0.0, sumShift = 0.0;
        int numPaired = 0;
        const auto toMs = [sampleRate] (int64_t samples) { return (double) samples * 1000.0 / sampleRate; };

        for (const auto& event : result.events)
        {
            const auto& m = event.message;
            const auto isNote = m.isNoteOnOrOff();
            text << column (kindOf (m), 11)
                 << column (m.getChannel() > 0 ? juce::String (m.getChannel()) : juce::String ("-"), 4)
                 << column (isNote ? juce::MidiMessage::getMidiNoteName (m.getNoteNumber(), true, true, 3) + " "
                                    + juce::String (m.getNoteNumber())
                                   : juce::String ("-"),
                            9)
                 << column (isNote ? juce::String (m.getVelocity()) : juce::String ("-"), 5)
                 << column (event.inSample >= 0 ? juce::String (toMs (event.inSample), 2) : juce::String ("?"), 11)
                 << column (juce::String (toMs (event.outSample), 2), 11);

            if (event.inSample >= 0)
            {
                const auto shift = toMs (event.outSample - event.inSample);
                text << column (juce::String (shift, 2), 10);
                minShift = numPaired == 0 ? shift : std::min (minShift, shift);
                maxShift = numPaired == 0 ? shift : std::max (maxShift, shift);
                sumShift += shift;
                ++numPaired;
            }

            text << "\n";
        }

        text << "events in: " << result.eventsIn << ", out: " << result.eventsOut;

        if (numPaired > 0)
            text << ", shift min/mean/max: " << juce::String (minShift, 2) << " / "
                 << juce::String (sumShift / numPaired, 2) << " / " << juce::String (maxShift, 2) << " ms";

        text << "\n";
        return text;
    }
}
