#pragma once

#include "ProcessFixtures.h"
#include "model/DelayModel.h"
#include "model/GuiParams.h"

#include <benchmark/benchmark.h>

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <vector>

namespace halvestra::bench
{
    /** The plain way to hand a block's events back in order, the baseline of processBlock: copy
        the block's events out of the host's buffer, sort them by position and write them back.
        No delay model and no queue. */
    class SortAndWriteBaseline
    {
    public:
        SortAndWriteBaseline (int blockSize, int eventsPerBlock);

        /** One block: the host's buffer refilled, then sorted and written back. */
        void processBlock();

    private:
        const juce::MidiBuffer events;
        std::vector<std::pair<int, juce::MidiMessage>> scratch;
        juce::MidiBuffer hostBuffer;
    };

    /** The work every block must do before it holds an event: flush denormals, clear the audio
        outputs and read the tempo from the host's play head. */
    class BlockFloor
    {
    public:
        explicit BlockFloor (int blockSize);

        void processBlock()
        {
            juce::ScopedNoDenormals noDenormals;

            for (int channel = 0; channel < audio.getNumChannels(); ++channel)
                audio.clear (channel, 0, blockSize);

            benchmark::DoNotOptimize (playHead->getPosition()->getBpm());
            benchmark::DoNotOptimize (audio.getReadPointer (0));
        }

    private:
        const int blockSize;
        juce::AudioBuffer<float> audio;
        host::HostPlayHead fixedTempo;
        juce::AudioPlayHead* playHead = &fixedTempo;
    };

    /** The arithmetic of the delay model for one note at a time, at a beat of 500 ms, over the
        notes of a drum part (note, velocity and a draw each). */
    class DelayArithmetic
    {
    public:
        DelayArithmetic();

        /** The next note's delay in samples. */
        int64_t nextDelay() noexcept { return delayOf (notes[next++ & 4095]); }

        /** The same, where the note's delay must be known before the next note starts: how long
            one delay takes to work out (its latency). */
        int64_t nextDelayInTurn() noexcept
        {
            // Always zero, but read at run time, so that the next note's index really waits for this delay.
            const auto delay = delayOf (notes[next & 4095]);
            next += 1 + (size_t) (delay & zero);
            return delay;
        }

    private:
        struct NoteEvent
        {
            uint8_t bytes[3];
            int draw;
        };

        forcedinline int64_t delayOf (const NoteEvent& event) const noexcept
        {
            const auto stamp = makeTimeStamp (event.bytes, 3, false);
            const auto randomMs = mapDrawToRange (feel.minMs, feel.maxMs, event.draw);
            return delayInSamples (stamp, feel, 500.0, randomMs, rate);
        }

        std::vector<NoteEvent> notes;
        GuiParams feel;
        size_t next = 0;
        volatile int64_t zero = 0;
    };

    /** Reordering one beat of events in flight by due position at the least cost: each event is
        written once where its position puts it and read once when its block comes, a record of
        twelve bytes each. With many events in flight this is memory traffic no queue can avoid. */
    class ReorderTraffic
    {
    public:
        ReorderTraffic (int blockSize, int eventsPerBlock);

        void processBlock();

    private:
        struct Record
        {
            uint32_t a, b, c;
        };

        const int eventsPerBlock;
        size_t inFlight, window = 1;
        std::vector<Record> records;
        juce::Random random { 42 };
        std::vector<size_t> spread;
        size_t head = 0;
        uint32_t sum = 0;
    };
}
