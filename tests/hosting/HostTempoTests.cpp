// The host's tempo in a real host, through the VST3 interfaces alone: a block whose tempo is none
// the plug-in supports is timed at the last tempo that was, and no event is lost, doubled or held.

#include "BareVst3Host.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>

using halvestra::test::BareVst3Host;

namespace
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 512;

    struct Passed
    {
        int64_t position;
        bool isNoteOn;

        bool operator== (const Passed& other) const
        {
            return std::tie (position, isNoteOn) == std::tie (other.position, other.isNoteOn);
        }
    };

    int64_t beatAt (double bpm)
    {
        return (int64_t) std::llround (60.0 / bpm * rate);
    }
}

TEST (HostTempo, ABlockAtATempoOutsideTheSupportedOnesIsTimedAtTheLastSupportedTempo)
{
    constexpr double goodBpm = 100.0;
    constexpr int blocksWithNotes = 8;
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double infinity = std::numeric_limits<double>::infinity();

    struct Case
    {
        const char* what;
        double bpm;
        int badBlock;
        double expectedBpm; // what the bad block's events are delayed at
    };

    const Case cases[] = {
        { "0 BPM", 0.0, 3, goodBpm },
        { "NaN", nan, 3, goodBpm },
        { "infinity", infinity, 3, goodBpm },
        { "minus infinity", -infinity, 3, goodBpm },
        { "0.01 BPM", 0.01, 3, goodBpm },
        { "100000 BPM", 100000.0, 3, goodBpm },
        { "NaN before any tempo: 120", nan, 0, 120.0 },
    };

    for (const auto& c : cases)
    {
        BareVst3Host host (halvestra::test::builtModule());
        ASSERT_EQ (host.getError(), "");
        ASSERT_TRUE (host.prepare (rate, blockSize));

        // One key throughout, on and off in every block: a note-off held back too long would hold
        // every later note of the key behind it.
        std::vector<Passed> expected, passed;
        const auto lastDue = (int64_t) blocksWithNotes * blockSize + beatAt (goodBpm);

        for (int64_t block = 0; block * blockSize < lastDue + blockSize; ++block)
        {
            const auto start = block * blockSize;
            const auto isBad = block == c.badBlock;
            std::vector<BareVst3Host::Note> in;

            if (block < blocksWithNotes)
            {
                in = { { 10, true, 10, 38, 100 }, { 400, false, 10, 38, 0 } };
                const auto beat = beatAt (isBad ? c.expectedBpm : goodBpm);
                expected.push_back ({ start + 10 + beat, true });
                expected.push_back ({ start + 400 + beat, false });
            }

            for (const auto& e : host.process (blockSize, isBad ? c.bpm : goodBpm, true, in))
                passed.push_back ({ start + e.sampleOffset, e.isNoteOn });
        }

        const auto byPosition = [] (const Passed& a, const Passed& b) { return a.position < b.position; };
        std::stable_sort (expected.begin(), expected.end(), byPosition);
        EXPECT_EQ (passed, expected) << c.what;
    }
}
