// Counts every heap allocation made on the audio thread while processBlock runs, and the page
// faults it takes (memory reached for the first time). Global operator new is replaced in this
// test binary alone.

#include "ProcessorProbe.h"
#include "TestSupport.h"
#include "plugin/PluginProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <new>

#if HALVESTRA_COUNT_PAGE_FAULTS
#include <malloc.h>
#include <sys/resource.h>
#endif

// The replaced operators below pair malloc with free themselves.
#if defined(__GNUC__) && ! defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

namespace
{
    thread_local bool countingOnThisThread = false;
    thread_local long allocationsOnThisThread = 0;

    void* allocate (std::size_t size)
    {
        if (countingOnThisThread)
            ++allocationsOnThisThread;

        if (auto* p = std::malloc (size == 0 ? 1 : size))
            return p;

        throw std::bad_alloc();
    }

    void* allocateAligned (std::size_t size, std::align_val_t alignment)
    {
        if (countingOnThisThread)
            ++allocationsOnThisThread;

        const auto align = std::max (sizeof (void*), static_cast<std::size_t> (alignment));
        void* p = nullptr;

        if (posix_memalign (&p, align, size == 0 ? 1 : size) != 0)
            throw std::bad_alloc();

        return p;
    }

    struct CountAllocations
    {
        CountAllocations()
        {
            allocationsOnThisThread = 0;
            countingOnThisThread = true;
        }
        ~CountAllocations() { countingOnThisThread = false; }
        long count() const { return allocationsOnThisThread; }
    };

    /** The page faults this thread has taken so far (where they are counted). */
    long pageFaultsOnThisThread()
    {
#if HALVESTRA_COUNT_PAGE_FAULTS
        rusage usage {};
        getrusage (RUSAGE_THREAD, &usage);
        return usage.ru_minflt + usage.ru_majflt;
#else
        return 0;
#endif
    }

    /** The host's buffers, every page of them written once, so that a fault of the host's own
        memory is not counted as the plug-in's: MIDI with room for this many bytes, and audio. */
    void touchHostBuffers (juce::MidiBuffer& midi, int numBytes, juce::AudioBuffer<float>& audio)
    {
        midi.data.resize (numBytes);
        midi.clear();

        for (int channel = 0; channel < audio.getNumChannels(); ++channel)
            std::fill_n (audio.getWritePointer (channel), audio.getNumSamples(), 1.0f);
    }
}

void* operator new (std::size_t size)
{
    return allocate (size);
}
void* operator new[] (std::size_t size)
{
    return allocate (size);
}
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    try
    {
        return allocate (size);
    }
    catch (...)
    {
        return nullptr;
    }
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try
    {
        return allocate (size);
    }
    catch (...)
    {
        return nullptr;
    }
}
void* operator new (std::size_t size, std::align_val_t a)
{
    return allocateAligned (size, a);
}
void* operator new[] (std::size_t size, std::align_val_t a)
{
    return allocateAligned (size, a);
}
void operator delete (void* p) noexcept
{
    std::free (p);
}
void operator delete[] (void* p) noexcept
{
    std::free (p);
}
void operator delete (void* p, std::size_t) noexcept
{
    std::free (p);
}
void operator delete[] (void* p, std::size_t) noexcept
{
    std::free (p);
}
void operator delete (void* p, std::align_val_t) noexcept
{
    std::free (p);
}
void operator delete[] (void* p, std::align_val_t) noexcept
{
    std::free (p);
}
void operator delete (void* p, std::size_t, std::align_val_t) noexcept
{
    std::free (p);
}
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept
{
    std::free (p);
}

using namespace halvestra::test;

namespace
{
    /** A groove that moves every note at every position of the 1/16t grid. */
    halvestra::GrooveSettings everyNoteGroove (bool on, int amountPercent)
    {
        halvestra::GrooveSettings groove;
        groove.on = on;
        groove.grid = halvestra::GrooveGrid::sixteenthTriplets;
        groove.amountPercent = amountPercent;

        for (int note = 0; note < halvestra::numNotes; ++note)
            for (int position = 0; position < groove.positions(); ++position)
                groove.setOffset (note, position, (note + position * 37) % 201 - 100);

        return groove;
    }

    /** Fills the host's buffer the way a host does, outside the measured region. */
    void fillHostBuffer (juce::MidiBuffer& midi, juce::Random& random, int numEvents, int blockSize)
    {
        midi.clear();

        for (int i = 0; i < numEvents; ++i)
            midi.addEvent (randomChannelMessage (random), random.nextInt (blockSize));
    }
}

TEST (RealTime, ProcessingChannelMessagesAllocatesNothingAfterWarmUp)
{
    struct Load
    {
        int blockSize;
        int eventsPerBlock;
        bool sync;
        bool repeat;
        bool groove;
    };
    const Load loads[] = { { 64, 1, false, true, true },     { 64, 10, true, false, false },
                           { 512, 10, false, true, false },  { 512, 100, true, true, true },
                           { 512, 100, false, false, true }, { 2048, 100, false, false, false },
                           { 2048, 1000, true, true, true } };

    for (const auto& load : loads)
    {
        HalvestraAudioProcessor processor;
        TestPlayHead playHead;
        juce::Random random (load.blockSize * 7919 + load.eventsPerBlock);

        for (int note = 0; note < 128; ++note)
            setNoteParameters (processor, note,
                               record().high (127, 40).center (64, 0).low (1, -40).randomBetween (-30, 30).gain (150));

        processor.setSync ({ load.sync, 80 });
        processor.setRepeat ({ load.repeat, 1234 });
        processor.setGroove (everyNoteGroove (load.groove, 100));
        playHead.ppq = 16.0;
        prepare (processor, &playHead, 48000.0, load.blockSize);

        juce::AudioBuffer<float> audio (2, load.blockSize);
        juce::MidiBuffer midi;
        midi.ensureSize ((size_t) load.eventsPerBlock * 64);

        const auto blocksPerBeat = 48000 / 2 / load.blockSize + 1;
        long allocations = 0;

        for (int block = 0; block < 4 * blocksPerBeat; ++block)
        {
            fillHostBuffer (midi, random, load.eventsPerBlock, load.blockSize);

            if (block < 2 * blocksPerBeat)
            {
                processor.processBlock (audio, midi);
                continue;
            }

            // With the block comes automation of a note's delay, as a VST3 host delivers it; now
            // and then the editor changes the groove, which the block takes.
            auto* delay = processor.getParameters()[2 + random.nextInt (128) * 9 + 3];
            const auto value = random.nextFloat();
            const auto groove = everyNoteGroove (load.groove, block % 200);

            CountAllocations counter;
            delay->setValueNotifyingHost (value);

            if (block % 8 == 0)
                processor.setGroove (groove);

            if (block % 16 == 0)
                processor.processBlockBypassed (audio, midi);
            else
                processor.processBlock (audio, midi);

            allocations += counter.count();
        }

        EXPECT_EQ (allocations, 0) << load.blockSize << " samples, " << load.eventsPerBlock << " events per block"
                                   << (load.sync ? ", sync" : "") << (load.repeat ? ", repeat" : "")
                                   << (load.groove ? ", groove" : "");
        EXPECT_GT (ProcessorProbe::getNumScheduledMessages (processor), 0u);
    }
}

TEST (RealTime, TheReserveHoldsAtAnyTempoAndHoweverEventsBunchWithoutAPageFault)
{
    struct Case
    {
        const char* what;
        double bpm;
        int blockSize;
        int blocksWithEvents;
        bool withOffsets;
        bool allAtOneOffset;
    };

    // Each case sends the reserve's worth of events: spread over blocks, they wait a whole slow beat
    // beyond the queue's window; sent in one block, they all leave in one block a beat (24000
    // samples) later, or all at one sample.
    const Case cases[] = {
        { "1 BPM with the reserve full", 1.0, 512, 16, true, false },
        { "10 BPM with the reserve full", 10.0, 512, 16, true, false },
        { "every event leaving in one block", 120.0, 8000, 1, false, false },
        { "every event due at one sample", 120.0, 8192, 1, false, true },
    };

    constexpr auto numEvents = (int) HalvestraAudioProcessor::queueReserve;

    // Every large block of memory fresh from the system, never one that earlier tests wrote: memory
    // that a preparation reserves but leaves unwritten then shows as a fault whatever ran before.
#if HALVESTRA_COUNT_PAGE_FAULTS
    mallopt (M_MMAP_THRESHOLD, 64 * 1024);
#endif

    // Each case is played twice, by two processors: the first stands for the blocks a host's thread
    // has run before (the program's code and the thread's stack are in memory by then), the second,
    // freshly prepared, has its page faults counted.
    for (int pass = 0; pass < 2; ++pass)
        for (const auto& c : cases)
        {
            HalvestraAudioProcessor processor;
            TestPlayHead playHead;
            playHead.bpm = c.bpm;
            juce::Random random (c.blockSize);

            if (c.withOffsets)
                for (int note = 0; note < 128; ++note)
                    setNoteParameters (
                        processor, note,
                        record().high (127, 40).center (64, 0).low (1, -40).randomBetween (-30, 30).gain (150));

            prepare (processor, &playHead, 48000.0, c.blockSize);

            juce::AudioBuffer<float> audio (2, c.blockSize);
            juce::MidiBuffer midi;
            touchHostBuffers (midi, numEvents * 16, audio);

            const auto eventsPerBlock = numEvents / c.blocksWithEvents;
            long allocations = 0, pageFaults = 0, received = 0, mostInOneBlock = 0;

            for (int block = 0; block == 0 || ProcessorProbe::getNumScheduledMessages (processor) > 0; ++block)
            {
                midi.clear();

                if (block < c.blocksWithEvents)
                    for (int i = 0; i < eventsPerBlock; ++i)
                        midi.addEvent (randomChannelMessage (random),
                                       c.allAtOneOffset ? 0 : i * c.blockSize / eventsPerBlock);

                const auto faultsBefore = pageFaultsOnThisThread();
                CountAllocations counter;
                processor.processBlock (audio, midi);
                allocations += counter.count();
                pageFaults += pageFaultsOnThisThread() - faultsBefore;
                received += midi.getNumEvents();
                mostInOneBlock = std::max (mostInOneBlock, (long) midi.getNumEvents());
            }

            EXPECT_EQ (allocations, 0) << c.what;
            EXPECT_EQ (received, numEvents) << c.what;

            // The preparation wrote every page the queue may use: a block costs no first touch.
            if (HALVESTRA_COUNT_PAGE_FAULTS && pass == 1)
            {
                EXPECT_EQ (pageFaults, 0) << c.what;
            }

            if (! c.withOffsets)
            {
                EXPECT_EQ (mostInOneBlock, numEvents) << c.what;
            }
        }
}

TEST (RealTime, TheCounterSeesAllocations)
{
    CountAllocations counter;
    std::vector<int> grown;
    grown.push_back (1); // std::allocator calls ::operator new, which a compiler may not elide
    EXPECT_EQ (counter.count(), 1);
}
