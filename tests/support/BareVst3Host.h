#pragma once

#include <juce_core/juce_core.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace halvestra::test
{
    /** A host written on the VST3 interfaces alone, the way a DAW drives a plug-in: it loads
        the module, creates the component and the edit controller, connects them, processes
        blocks with note events, parameter changes and a process context, and talks to the
        controller the way a host's generic editor does. JUCE's hosting is not involved. */
    class BareVst3Host
    {
    public:
        struct Note
        {
            int sampleOffset = 0;
            bool isNoteOn = true;
            int channel = 1; // 1 to 16
            int pitch = 0;
            int velocity = 0; // 0 to 127
        };

        struct ParameterChange
        {
            uint32_t id = 0;
            int sampleOffset = 0;
            double normalisedValue = 0.0;
        };

        explicit BareVst3Host (const juce::File& bundle);
        ~BareVst3Host();

        /** Empty once the module is loaded, connected and ready to prepare. */
        juce::String getError() const;

        /** The VST3 id of the parameter whose title is `title`. */
        uint32_t findParameter (const juce::String& title) const;

        /** The VST3 id of the parameter flagged as the plug-in's bypass, which hosts switch. */
        uint32_t findBypassParameter() const;

        /** The normalised value the controller reads a value's text as, as a host's generic editor asks. */
        double normalisedValueOf (uint32_t id, const juce::String& text) const;

        /** setupProcessing, buses, setActive and setProcessing, at 32-bit float; a host already
            processing first stops and deactivates the plug-in, as for a change of rate. */
        bool prepare (double sampleRate, int maxBlockSize, bool offline = false);

        /** What a host does when the plug-in asks for a restart: deactivate and activate again. */
        bool reactivate();

        /** The component's state, as a host saves it with the project, and a load of it. */
        juce::MemoryBlock getState() const;
        bool setState (const juce::MemoryBlock& state);

        /** The latency the audio processor reports, as a host asks after preparing it. */
        uint32_t getLatencySamples() const;

        /** A restartComponent call the plug-in made on the host's component handler. */
        struct Restart
        {
            int32_t flags = 0;
            std::thread::id thread;

            bool announcesLatency() const noexcept;
        };

        /** The restarts asked for so far, waiting until at least `count` of them have announced a
            latency change or the time is up. */
        std::vector<Restart> waitForLatencyAnnouncements (size_t count, std::chrono::milliseconds timeout) const;

        /** What the process context says of the host's transport for one block. */
        struct Transport
        {
            double bpm = 120.0;
            bool playing = true;
            std::optional<double> ppq; // where the block starts on the timeline, in quarter notes
            bool offline = false;      // a bounce faster than real time (prepared as one too)
            std::optional<std::pair<double, double>> loop {}; // the loop it plays: start and end in quarter notes
        };

        /** One process call; returns the notes that left the plug-in in this block. */
        std::vector<Note> process (int numSamples, const Transport& transport, const std::vector<Note>& notesIn,
                                   const std::vector<ParameterChange>& changes = {});

        std::vector<Note> process (int numSamples, double bpm, bool transportPlaying, const std::vector<Note>& notesIn,
                                   const std::vector<ParameterChange>& changes = {})
        {
            return process (numSamples, Transport { bpm, transportPlaying, {}, false }, notesIn, changes);
        }

        /** As a host's own controls do: straight to the edit controller. */
        bool setParamNormalizedOnController (uint32_t id, double normalisedValue);

        int64_t getSamplesProcessed() const noexcept;

    private:
        struct Impl;
        std::unique_ptr<Impl> impl;
    };
}
