#pragma once

#include "plugin/PluginProcessor.h"

namespace halvestra::test
{
    /** What tests, benchmarks and fuzz targets look at inside the processor, which it keeps out of
        its public interface: the clock, the queue, the settings its audio thread uses, one event's
        delay at its current beat and rate. */
    struct ProcessorProbe
    {
        static int64_t getCurrentSamplePosition (const HalvestraAudioProcessor& p) noexcept
        {
            return p.getCurrentSamplePosition();
        }

        static size_t getNumScheduledMessages (const HalvestraAudioProcessor& p) noexcept
        {
            return p.scheduledMessages.size();
        }

        static double getOneBeat (HalvestraAudioProcessor& p) { return p.getOneBeat(); }

        /** The rate the processor was prepared at (the framework's own is getSampleRate()). */
        static double getPreparedRate (const HalvestraAudioProcessor& p) noexcept { return p.sampleRate; }

        static NoteRecords makeGuiParamsByNote (const HalvestraAudioProcessor& p) { return p.makeGuiParamsByNote(); }

        static GuiParams getGuiParamsForNote (const HalvestraAudioProcessor& p, int key)
        {
            return p.getGuiParamsForNote (key);
        }

        static int getParamValue (const HalvestraAudioProcessor& p, const juce::String& paramID)
        {
            return p.getParamValue (paramID);
        }

        /** One event's delay in samples, given its draw, at the processor's beat and prepared rate. */
        static int64_t calculateDelayTime (HalvestraAudioProcessor& p, const TimeStamp& stamp, const GuiParams& params,
                                           int draw)
        {
            return halvestra::calculateDelayTime (stamp, params, p.getOneBeat(), p.sampleRate, draw);
        }
    };
}
