/*
 * Performs the work that processBlock is compared with, one piece per class. Random input comes
 * from fixed seeds, so each run sees the same data, and buffers are sized in the constructors,
 * outside the repeated calls. The sort baseline starts each block from the same events, while the
 * reorder part carries its head and sum from block to block.
 */
#include "FloorParts.h"
#include "MidiBufferAppend.h"

#include <benchmark/benchmark.h>

#include <algorithm>

namespace halvestra::bench
{
    SortAndWriteBaseline::SortAndWriteBaseline (int blockSize, int eventsPerBlock)
        : events (makeHostBuffer (eventsPerBlock, blockSize, 42))
    {
        scratch.reserve ((size_t) eventsPerBlock);
        hostBuffer.ensureSize ((size_t) eventsPerBlock * 32);
    }

    void SortAndWriteBaseline::processBlock()
    {
        refill (hostBuffer, events);
        scratch.clear();

        for (const auto metadata : hostBuffer)
            scratch.emplace_back (metadata.samplePosition, metadata.getMessage());

        std::sort (scratch.begin(), scratch.end(), [] (const auto& a, const auto& b) { return a.first < b.first; });
        // The messages in scratch hold their own bytes, so the buffer can be emptied before they
        // are written back.
        hostBuffer.clear();

        for (const auto& [offset, message] : scratch)
            appendInOrder (hostBuffer, message, offset);

        benchmark::DoNotOptimize (hostBuffer.data.getRawDataPointer());
    }

    //==============================================================================
    BlockFloor::BlockFloor (int blockSizeToUse)
        : blockSize (blockSizeToUse),
          audio (2, blockSizeToUse)
    {
        // A host's play head is only known as a play head: the call cannot be worked out beforehand.
        benchmark::DoNotOptimize (playHead);
    }

    //==============================================================================
    DelayArithmetic::DelayArithmetic()
        : notes (4096),
          feel (drumFeel())
    {
        juce::Random random (42);

        // Velocities run from 1 to 127, since a note-on with velocity 0 counts as a note-off; the
        // mask keeps each draw non-negative.
        for (auto& note : notes)
            note = { { 0x99, (uint8_t) random.nextInt (128), (uint8_t) random.nextInt ({ 1, 128 }) },
                     random.nextInt() & 0x7fffffff };

        // The audio thread reads its settings from memory: nothing may be worked out from them beforehand.
        benchmark::DoNotOptimize (feel);
    }

    //==============================================================================
    ReorderTraffic::ReorderTraffic (int blockSize, int eventsPerBlockToUse)
        : eventsPerBlock (eventsPerBlockToUse),
          // A window as long as a beat plus the largest spread of the drum feel, in records.
          inFlight ((size_t) (oneBeat + 2 * 2400) / (size_t) blockSize * (size_t) eventsPerBlockToUse),
          spread ((size_t) eventsPerBlockToUse)
    {
        // A power of two lets & (window - 1) stand for the remainder: 4500 records in flight need
        // 9000 slots and get 16384.
        while (window < 2 * inFlight)
            window *= 2;

        records.resize (window);
    }

    void ReorderTraffic::processBlock()
    {
        // Slots lie from 2400 before head + inFlight to 2399 after it. A sum below zero wraps as
        // unsigned, and the mask still gives a slot inside the window.
        for (auto& s : spread)
            s = (head + inFlight - 2400 + (size_t) random.nextInt (4800)) & (window - 1);

        for (int i = 0; i < eventsPerBlock; ++i)
            records[spread[(size_t) i]] = { (uint32_t) i, sum, 0 };

        // Adding up what was stored ties the reads to sum, so the compiler cannot drop them.
        for (int i = 0; i < eventsPerBlock; ++i)
            sum += records[(head + (size_t) i) & (window - 1)].b;

        head += (size_t) eventsPerBlock;
        benchmark::DoNotOptimize (sum);
    }
}
