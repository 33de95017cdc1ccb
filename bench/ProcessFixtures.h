#pragma once

#include "HostPlayHead.h"
#include "plugin/PluginProcessor.h"

#include <vector>

namespace halvestra::bench
{
    constexpr double rate = 48000.0;
    constexpr int oneBeat = 24000;

    /** One block's worth of host events, already in the host buffer's layout: note-ons on random
        channels, keys and velocities at random positions. */
    juce::MidiBuffer makeHostBuffer (int numEvents, int blockSize, int seed);

    /** What a host does before each call: its buffer holds the block's events. */
    void refill (juce::MidiBuffer& hostBuffer, const juce::MidiBuffer& events);

    /** A drum feel: loud hits late, soft ones early, and a random range. */
    GuiParams drumFeel();

    /** The drum feel on every note. */
    void setRandomRanges (HalvestraAudioProcessor& processor);

    /** A groove on the 1/16t grid that moves every note at every position. */
    GrooveSettings everyNoteGroove();

    /** Where a playing processor's host stands: nowhere on a timeline (the transport's place
        unknown), playing on along its timeline, or that with the groove on and moving every note. */
    enum class Timeline
    {
        none,
        playing,
        playingWithGroove
    };

    /** A processor with one beat of events in flight (120 BPM, 48 kHz, the drum feel on every
        note), as after a beat of playing; each block brings the same events. */
    struct PlayingProcessor
    {
        PlayingProcessor (int blockSize, int eventsPerBlock, Timeline timeline = Timeline::none);

        /** One host process call: the host's buffer refilled, then processBlock. */
        void processBlock();

        HalvestraAudioProcessor processor;
        host::HostPlayHead playHead;
        juce::MidiBuffer events, hostBuffer;
        juce::AudioBuffer<float> audio;
    };

    /** The heaviest block a host can send: 64 samples at 48 kHz with 1000 events, every per-note
        parameter changed with it, and at 1 BPM the far events filling the reserve but for the
        block's own. Constructing one prepares a fresh processor and plays it up to that block. */
    struct BeforeTheWorstBlock
    {
        static constexpr int blockSize = 64;
        static constexpr int eventsInTheBlock = 1000;

        BeforeTheWorstBlock();

        /** What the host's process call does first: every per-note parameter changes. */
        void changeEveryNoteParameter();

        void processTheBlock();

        static double budgetMicroseconds() noexcept { return 1.0e6 * blockSize / rate; }

        host::HostPlayHead playHead { 1.0 };
        HalvestraAudioProcessor processor;
        juce::MidiBuffer events, hostBuffer;
        juce::AudioBuffer<float> audio;
        std::vector<juce::AudioProcessorParameter*> noteParameters;
    };
}
