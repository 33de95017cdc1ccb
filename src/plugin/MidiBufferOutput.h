#pragma once

#include "engine/StagedOutput.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace halvestra
{
    /** Appends a block's staged events to the host's buffer: into an empty buffer (as the host's
        is once its incoming events are taken) as one copy of the bytes, the layouts being the same;
        into one that holds events already, each in its place. */
    void appendStagedEvents (juce::MidiBuffer& out, const StagedOutput& staged);
}
