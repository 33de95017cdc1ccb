// Counts of the instructions the processing takes, which unlike times do not drift from one
// run to the next: run under callgrind, each measurement zeroes its counts, runs, and dumps them
// named after itself ("valgrind --tool=callgrind --collect-atstart=yes halvestra_instruction_counts").
// Each measurement prints a line to stdout: its name, and how many events (or blocks, or
// parameter changes) its counts cover. Outside callgrind it runs the same work and counts nothing.

#include "FloorParts.h"
#include "ProcessFixtures.h"

#include <juce_events/juce_events.h>
#include <valgrind/callgrind.h>

#include <cstdio>
#include <string>

using namespace halvestra::bench;

namespace
{
    constexpr int blockSizes[] = { 64, 512, 2048 };
    constexpr int eventCounts[] = { 1, 10, 100, 1000 };

    /** Runs `work` `times` times with callgrind's counts zeroed first and dumped after, under `name`. */
    template <typename Work>
    void count (const std::string& name, int times, long units, const char* unit, Work&& work)
    {
        CALLGRIND_ZERO_STATS;

        for (int i = 0; i < times; ++i)
            work();

        CALLGRIND_DUMP_STATS_AT (name.c_str());
        std::printf ("%s\t%ld\t%s\n", name.c_str(), units, unit);
        std::fflush (stdout);
    }

    /** Enough blocks for 20000 events, and never fewer than 16. */
    int blocksFor (int eventsPerBlock)
    {
        return std::max (16, 20000 / std::max (1, eventsPerBlock));
    }

    std::string cellName (const char* what, int blockSize, int eventsPerBlock)
    {
        return std::string (what) + "/" + std::to_string (blockSize) + "/" + std::to_string (eventsPerBlock);
    }

    void countCells()
    {
        for (auto blockSize : blockSizes)
        {
            for (auto events : eventCounts)
            {
                const auto blocks = blocksFor (events);
                const auto units = (long) blocks * events;

                PlayingProcessor playing (blockSize, events);
                count (cellName ("ProcessBlock", blockSize, events), blocks, units, "events",
                       [&] { playing.processBlock(); });

                // The groove's cost: on the same timeline with it off, and on.
                PlayingProcessor onTimeline (blockSize, events, Timeline::playing);
                count (cellName ("ProcessBlockOnTimeline", blockSize, events), blocks, units, "events",
                       [&] { onTimeline.processBlock(); });

                PlayingProcessor grooving (blockSize, events, Timeline::playingWithGroove);
                count (cellName ("ProcessBlockWithGroove", blockSize, events), blocks, units, "events",
                       [&] { grooving.processBlock(); });

                SortAndWriteBaseline baseline (blockSize, events);
                count (cellName ("SortAndWriteBaseline", blockSize, events), blocks, units, "events",
                       [&] { baseline.processBlock(); });

                ReorderTraffic traffic (blockSize, events);
                count (cellName ("ReorderTraffic", blockSize, events), blocks, units, "events",
                       [&] { traffic.processBlock(); });
            }

            BlockFloor floor (blockSize);
            count ("BlockFloor/" + std::to_string (blockSize), 1000, 1000, "blocks", [&] { floor.processBlock(); });
        }

        DelayArithmetic arithmetic;
        volatile int64_t sink = 0;
        count ("DelayArithmetic", 20000, 20000, "events", [&] { sink = sink + arithmetic.nextDelay(); });
    }

    void countTheWorstBlock()
    {
        constexpr int fresh = 3;

        for (int i = 0; i < fresh; ++i)
        {
            BeforeTheWorstBlock before;
            const auto changes = (long) before.noteParameters.size();
            const auto suffix = "/" + std::to_string (i + 1);
            count ("WorstBlockParameterChanges" + suffix, 1, changes, "parameter changes",
                   [&] { before.changeEveryNoteParameter(); });
            count ("WorstBlockProcessBlock" + suffix, 1, 1, "blocks", [&] { before.processTheBlock(); });
        }
    }
}

int main()
{
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;
    countCells();
    countTheWorstBlock();
    return 0;
}
