/*
 * Builds repeatable MIDI blocks and plays them through a processor set up with the drum feel on
 * every note. Both fixtures play blocks in their constructors, so the measured call meets a
 * processor that already has events behind it. The processor works on hostBuffer in place, so the
 * source events are kept apart and copied in before a block is played.
 */
#include "ProcessFixtures.h"
#include "MidiBufferAppend.h"

#include <benchmark/benchmark.h>

#include <algorithm>

namespace halvestra::bench
{
    juce::MidiBuffer makeHostBuffer (int numEvents, int blockSize, int seed)
    {
        juce::Random random (seed);
        std::vector<int> offsets;

        for (int i = 0; i < numEvents; ++i)
            offsets.push_back (random.nextInt (blockSize));

        // appendInOrder only writes at the end, so the offsets must ascend before the messages are
        // added.
        std::sort (offsets.begin(), offsets.end());
        juce::MidiBuffer buffer;

        for (auto offset : offsets)
            appendInOrder (buffer,
                           juce::MidiMessage::noteOn (1 + random.nextInt (16), random.nextInt (128),
                                                      (juce::uint8) random.nextInt ({ 1, 128 })),
                           offset);

        return buffer;
    }

    void refill (juce::MidiBuffer& hostBuffer, const juce::MidiBuffer& events)
    {
        // Clearing keeps the storage, so once the buffer is large enough a refill only copies
        // bytes and allocates nothing.
        hostBuffer.clear();
        hostBuffer.data.addArray (events.data);
    }

    GuiParams drumFeel()
    {
        GuiParams feel;
        feel.highD = 30;
        feel.lowD = -30;
        feel.maxMs = 20;
        feel.minMs = -20;
        return feel;
    }

    void setRandomRanges (HalvestraAudioProcessor& processor)
    {
        for (int note = 0; note < numNotes; ++note)
            setNoteParameters (processor.getParameterTree(), note, drumFeel());
    }

    namespace
    {
        /** The drum feel on every note, and the processor prepared as a host prepares it. */
        void prepareWithDrumFeel (HalvestraAudioProcessor& processor, juce::AudioPlayHead& playHead, int blockSize)
        {
            processor.setPlayHead (&playHead);
            setRandomRanges (processor);
            processor.setRateAndBufferSizeDetails (rate, blockSize);
            processor.prepareToPlay (rate, blockSize);
        }
    }

    //==============================================================================
    GrooveSettings everyNoteGroove()
    {
        GrooveSettings groove;
        groove.on = true;
        groove.grid = GrooveGrid::sixteenthTriplets;

        // The grid is set first because positions() is asked here. Offsets stay within -30 to 30:
        // note 10 at position 5 gives 135 % 61 - 30 = -17.
        for (int note = 0; note < numNotes; ++note)
            for (int position = 0; position < groove.positions(); ++position)
                groove.setOffset (note, position, (note * 7 + position * 13) % 61 - 30);

        return groove;
    }

    PlayingProcessor::PlayingProcessor (int blockSize, int eventsPerBlock, Timeline timeline)
        : events (makeHostBuffer (eventsPerBlock, blockSize, 42)),
          audio (2, blockSize)
    {
        if (timeline != Timeline::none)
            playHead.ppq = 0.0;

        if (timeline == Timeline::playingWithGroove)
            processor.setGroove (everyNoteGroove());

        prepareWithDrumFeel (processor, playHead, blockSize);
        hostBuffer.ensureSize ((size_t) eventsPerBlock * 32);

        // Plays past one whole beat before anything is measured. The division rounds down and the
        // two extra blocks make up for it: a beat of 24000 samples in blocks of 512 gives 46 + 2 =
        // 48 blocks, or 24576 samples.
        for (int block = 0; block < oneBeat / blockSize + 2; ++block)
            processBlock();
    }

    void PlayingProcessor::processBlock()
    {
        refill (hostBuffer, events);
        processor.processBlock (audio, hostBuffer);

        // Moved on only after the call, so each block sees the position of its own first sample;
        // without a timeline ppq stays empty.
        if (playHead.ppq.has_value())
            *playHead.ppq += (double) audio.getNumSamples() / oneBeat;

        benchmark::DoNotOptimize (hostBuffer.data.getRawDataPointer());
    }

    //==============================================================================
    BeforeTheWorstBlock::BeforeTheWorstBlock()
        : events (makeHostBuffer (eventsInTheBlock, blockSize, 42)),
          audio (2, blockSize)
    {
        prepareWithDrumFeel (processor, playHead, blockSize);
        hostBuffer.ensureSize ((size_t) HalvestraAudioProcessor::queueReserve * 32);

        constexpr auto numFillBlocks = 8;
        // The division drops any remainder, so the fill blocks and the final block together never
        // send more than queueReserve events.
        const auto fill = makeHostBuffer (
            ((int) HalvestraAudioProcessor::queueReserve - eventsInTheBlock) / numFillBlocks, blockSize, 7);

        for (int block = 0; block < numFillBlocks; ++block)
        {
            refill (hostBuffer, fill);
            processor.processBlock (audio, hostBuffer);
        }

        // Chosen by index alone: everything from 2 on counts as a note parameter, so one added in
        // front would shift the selection.
        for (auto* parameter : processor.getParameters())
            if (parameter->getParameterIndex() >= 2)
                noteParameters.push_back (parameter);

        refill (hostBuffer, events);
    }

    void BeforeTheWorstBlock::changeEveryNoteParameter()
    {
        for (auto* parameter : noteParameters)
            parameter->setValueNotifyingHost (0.25f);
    }

    // Meant for one call per object: the constructor loads hostBuffer, which keeps that copy out
    // of the measurement, and nothing here loads it again.
    void BeforeTheWorstBlock::processTheBlock()
    {
        processor.processBlock (audio, hostBuffer);
        benchmark::DoNotOptimize (hostBuffer.data.getRawDataPointer());
    }
}
