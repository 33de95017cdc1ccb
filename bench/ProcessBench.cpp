#include "PluginProcessor.h"

#include <benchmark/benchmark.h>

#include <algorithm>

namespace
{
    class FixedTempo final : public juce::AudioPlayHead
    {
    public:
        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo info;
            info.setBpm (120.0);
            return info;
        }
    };

    std::vector<std::pair<juce::MidiMessage, int>> makeBlockEvents (int numEvents, int blockSize)
    {
        juce::Random random (42);
        std::vector<std::pair<juce::MidiMessage, int>> events;

        for (int i = 0; i < numEvents; ++i)
            events.emplace_back (juce::MidiMessage::noteOn (1 + random.nextInt (16), random.nextInt (128),
                                                            (juce::uint8) random.nextInt ({ 1, 128 })),
                                 random.nextInt (blockSize));

        std::sort (events.begin(), events.end(), [] (const auto& a, const auto& b) { return a.second < b.second; });
        return events;
    }

    void fillBuffer (juce::MidiBuffer& midi, const std::vector<std::pair<juce::MidiMessage, int>>& events)
    {
        midi.clear();

        for (const auto& [message, offset] : events)
            midi.addEvent (message, offset);
    }
}

// The plug-in's processBlock, per event, with one beat of events in flight.
static void BM_ProcessBlock (benchmark::State& state)
{
    const auto blockSize = (int) state.range (0);
    const auto eventsPerBlock = (int) state.range (1);

    HalvestraAudioProcessor processor;
    FixedTempo playHead;
    processor.setPlayHead (&playHead);

    for (int note = 0; note < 128; ++note)
    {
        auto* maxMs = processor.getParameterTree().getParameter (halvestra::makeNoteParameterId (note, 6));
        auto* minMs = processor.getParameterTree().getParameter (halvestra::makeNoteParameterId (note, 7));
        maxMs->setValueNotifyingHost (maxMs->convertTo0to1 (20.0f));
        minMs->setValueNotifyingHost (minMs->convertTo0to1 (-20.0f));
    }

    processor.setRateAndBufferSizeDetails (48000.0, blockSize);
    processor.prepareToPlay (48000.0, blockSize);

    const auto events = makeBlockEvents (eventsPerBlock, blockSize);
    juce::AudioBuffer<float> audio (2, blockSize);
    juce::MidiBuffer midi;
    midi.ensureSize ((size_t) eventsPerBlock * 16);

    // Fill the queue with one beat of events before measuring.
    for (int block = 0; block < 24000 / blockSize + 1; ++block)
    {
        fillBuffer (midi, events);
        processor.processBlock (audio, midi);
    }

    for (auto _ : state)
    {
        state.PauseTiming();
        fillBuffer (midi, events);
        state.ResumeTiming();

        processor.processBlock (audio, midi);
        benchmark::DoNotOptimize (midi.data.getRawDataPointer());
    }

    state.SetItemsProcessed (state.iterations() * eventsPerBlock);
}

// Baseline: copy the block's events, sort them by position and write them into a MidiBuffer.
static void BM_SortAndWriteBaseline (benchmark::State& state)
{
    const auto blockSize = (int) state.range (0);
    const auto eventsPerBlock = (int) state.range (1);
    const auto events = makeBlockEvents (eventsPerBlock, blockSize);

    std::vector<std::pair<juce::MidiMessage, int>> scratch;
    scratch.reserve (events.size());
    juce::MidiBuffer midi;
    midi.ensureSize ((size_t) eventsPerBlock * 16);

    for (auto _ : state)
    {
        scratch.assign (events.begin(), events.end());
        std::sort (scratch.begin(), scratch.end(), [] (const auto& a, const auto& b) { return a.second < b.second; });
        midi.clear();

        for (const auto& [message, offset] : scratch)
            midi.addEvent (message, offset);

        benchmark::DoNotOptimize (midi.data.getRawDataPointer());
    }

    state.SetItemsProcessed (state.iterations() * eventsPerBlock);
}

#define HALVESTRA_BLOCK_ARGS ArgsProduct ({ { 64, 512, 2048 }, { 1, 10, 100, 1000 } })

BENCHMARK (BM_ProcessBlock)->HALVESTRA_BLOCK_ARGS;
BENCHMARK (BM_SortAndWriteBaseline)->HALVESTRA_BLOCK_ARGS;
