#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace halvestra::bench
{
    /** Appends an event to a buffer whose events all lie at or before sampleOffset. MidiBuffer's
        own addEvent searches from the front for the place, which makes writing a block's events
        quadratic; here every event belongs at the end. */
    void appendInOrder (juce::MidiBuffer& buffer, const juce::MidiMessage& message, int sampleOffset);
}
