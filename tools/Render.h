#pragma once

#include "HostedModule.h"

#include <functional>
#include <optional>
#include <vector>

namespace halvestra::host
{
    /** A setting the host makes while playing, as an automation lane does. */
    struct AutomationPoint
    {
        int64_t samplePosition = 0;
        HostedSetting setting;
    };

    struct RenderOptions
    {
        double sampleRate = 48000.0;
        int blockSize = 512;
        std::optional<double> tempo;
        std::vector<AutomationPoint> automation;

        /** Writes the output one beat earlier than it leaves the plug-in, taking back its one-beat
            delay by hand, so that the groove lines up with the input's bars. A plug-in that reports
            a latency (sync) has it taken back instead, as a compensating host does. */
        bool compensateLatency = false;

        /** Told now and then how much of the input has been played, from 0 to 1. */
        std::function<void (double)> onProgress;
    };

    struct RenderedEvent
    {
        juce::MidiMessage message;
        int64_t inSample = -1;
        int64_t outSample = -1;     // as it left the plug-in
        int64_t writtenSample = -1; // as the output file has it: earlier by what is compensated
        double baseMs = 0.0;        // what the offset was added to: the beat at the tempo the plug-in
                                    // was told for the block the event came in with, or the latency
        bool heldAtStart = false;   // compensation would put it before the file's start, where it
                                    // was written instead
        int track = 0;              // the input's track it came from, and the output's it goes to
    };

    /** A note that sync's headroom held: its settings ask for more than the headroom allows, and
        this many of its events left at once instead. */
    struct HeldNote
    {
        int note = 0;
        double earliestOffsetMs = 0.0; // the earliest its settings reach over the render
        int headroomMs = 0;
        int events = 0;
    };

    struct RenderResult
    {
        std::vector<RenderedEvent> events; // paired in → out, in order of leaving
        int eventsIn = 0;
        int eventsOut = 0;
        int latencySamples = 0;               // as the plug-in reported it when prepared, and taken back
        std::optional<SyncSettings> sync;     // as the plug-in's state had it when prepared; none: unknown
        GrooveSettings groove;                // as the plug-in's state had it when prepared
        std::vector<HeldNote> heldAtHeadroom; // in sync, notes pulled earlier than the headroom allows
        juce::MidiFile output;                // the input's format and tracks, at outputTicksPerQuarter
        int inputTicksPerQuarter = 0;         // 0 for a file timed in SMPTE frames, kept as it is
        int outputTicksPerQuarter = 0;

        /** Whether the plug-in delayed by its sync headroom rather than the beat. */
        bool isSyncOn() const noexcept { return sync.has_value() ? sync->on : latencySamples > 0; }
    };

    /** The resolution a render writes at: fine enough for the plug-in's offsets (at least 960 ticks
        a quarter) and a whole multiple of the input's, so that its own events keep their places. */
    int outputTicksPerQuarter (int inputTicksPerQuarter);

    /** Plays the file's events through a processor (a hosted module or the plug-in itself) block
        by block, as an offline bounce does, and collects what leaves. Blocks are cut so that
        every automation point, every tempo change and every event that the host passes as a
        parameter change (controllers, pitch-bend, channel pressure) falls on a block's first
        sample: each then reaches the plug-in exactly at its own sample. */
    RenderResult renderThrough (juce::AudioProcessor& instance, const juce::MidiFile& input,
                                const RenderOptions& options);
}
