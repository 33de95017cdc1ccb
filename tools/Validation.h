#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

namespace halvestra::host
{
    /** Puts a built module through what hosts do to it: scan, instantiate at
        several rates and block sizes, bus layouts, processing with every kind
        of MIDI, parameter traffic, state save and restore (also of garbage),
        the editor, and closing. Each check prints one line; returns the number
        of failed checks. */
    int validateModule (const juce::File& bundle, const std::function<void (const juce::String&)>& print);
}
