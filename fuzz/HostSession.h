#pragma once

#include "HostPlayHead.h"
#include "plugin/PluginProcessor.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <vector>

namespace halvestra::fuzz
{
    /** One MIDI event as the host saw it, on the session's own clock (every sample processed). */
    struct SessionEvent
    {
        std::vector<uint8_t> bytes;
        int64_t position;
        bool bypassed;
        int64_t latency = 0; // sync's, in samples, for an event that came while bypassed

        bool operator== (const SessionEvent& other) const
        {
            return bytes == other.bytes && position == other.position && bypassed == other.bypassed;
        }
    };

    /** What of a host's ways a session went through while events were played, so that seeds
        can be chosen that reach each of them. */
    struct SessionReach
    {
        bool bypass = false;
        bool sync = false;
        bool newRate = false;
        bool stateLoad = false;
        bool presetLoad = false;
        bool slowestTempo = false;     // 1 BPM
        bool fastestTempo = false;     // 999 BPM
        bool grooveOnTimeline = false; // the groove on, the transport playing at a place on the timeline
    };

    /** A whole host session driven by the input, as a DAW drives the plug-in: MIDI of every kind
        (malformed messages and system-exclusive of any length included) in blocks of 0 to 8192
        samples, re-preparing at new rates with events in flight, every kind of host timing,
        transport on and off with and without a place on the timeline, bypass, sync, repeat and the
        groove (on any grid, at any amount, with offsets anywhere) on and off, parameter changes between and with blocks, and state and preset loads. Afterwards
        the queue is drained and the session must have kept every promise: each event out exactly
        once, each key's note events in the order they came, a bypassed event out as it came (after
        sync's latency, which the host compensates) unless held behind its key, no note left
        hanging, and every block's output in order and inside the block.

        The processor is expected as a fresh one is (see ReusableProcessor); the session seeds its
        draws from the input and prepares it. */
    class HostSession
    {
    public:
        HostSession (FuzzedDataProvider& input, HalvestraAudioProcessor& processorToPlay);
        ~HostSession();

        /** Plays the whole input, ends every note and drains the queue; false where a promise
            was broken. */
        bool run();

        const std::vector<SessionEvent>& getEventsOut() const noexcept { return eventsOut; }
        const SessionReach& getReach() const noexcept { return reach; }

        /** Which promise run() found broken, or nullptr. */
        const char* getBrokenPromise() const noexcept { return brokenPromise; }

        /** The longest system-exclusive message a session sends, in bytes. The framework's buffer
            steps from one event to the next by a 16-bit total of header and bytes: an event of
            65530 bytes or more makes it insert a later event inside that one's bytes, and the
            buffer a host hands over reads past its end. */
        static constexpr int longestSysex = 65535 - 6;

    private:
        void step();
        void prepare (double rate, int blockSize);
        void setTiming();
        void changeNoteParameter();
        void changeChoice();
        void changeSync();
        void changeGroove();
        void saveState();
        void loadState();
        void loadForeignState();
        void processBlock (int numSamples);
        void play (int numSamples);
        void noteWhatTheBlockReached();
        void addEvent (int offset);
        void addSysex (int offset);
        void endEveryNote();
        void drain();

        bool eachEventLeftOnce() const;
        const char* brokenPromiseOfKeys() const;
        int64_t dueOfBypassed (const SessionEvent& sent) const; // sent: one of eventsIn
        bool isLeftAsItCame (const SessionEvent& sent, const SessionEvent& left, const SessionEvent* leftBefore) const;
        bool bypassedEventsLeftAsTheyCame() const;

        FuzzedDataProvider& in;
        HalvestraAudioProcessor& processor;
        halvestra::host::HostPlayHead playHead;
        juce::AudioBuffer<float> audio { 2, 0 };
        juce::MidiBuffer midi;
        int64_t clock = 0;
        bool bypassed = false;
        bool blockOutOfOrder = false;
        bool drained = true;
        std::vector<juce::MemoryBlock> savedStates;
        std::vector<SessionEvent> eventsIn, eventsOut;

        struct Preparation
        {
            size_t eventsBefore;
            int64_t when; // on the session's clock
            double rateRatio;
        };

        std::vector<Preparation> preparations;
        static constexpr int mostStatesAHostMoves = 4;
        int statesSaved = 0, statesLoaded = 0;
        SessionReach reach;
        const char* brokenPromise = nullptr;
        bool stateLoadPending = false, presetLoadPending = false;
    };
}
