// The groove in a real host, driven through the VST3 interfaces alone: each note-on moved by its
// note's offset at the position of the beat it stands on in the host's timeline, its note-off by
// the same, nothing moved while the transport is stopped or has no position, and with sync in a
// host that compensates the latency.

#include "BareVst3Host.h"
#include "HostedModule.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>

using halvestra::GrooveGrid;
using halvestra::GrooveSettings;
using halvestra::test::BareVst3Host;

namespace
{
    constexpr double rate = 48000.0, bpm = 120.0;
    constexpr int blockSize = 512;
    constexpr int64_t quarter = 24000; // samples, at that rate and tempo: a beat is 500 ms
    constexpr int snare = 38, hat = 42;

    /** The snare's offsets in ms at the positions of the beat (as far as the grid has them); the hat has none. */
    constexpr int snareOffsets[] = { 10, -20, 15, -5, 25, -15 };

    GrooveSettings snareGroove (GrooveGrid grid, int amountPercent)
    {
        GrooveSettings groove;
        groove.on = true;
        groove.grid = grid;
        groove.amountPercent = amountPercent;

        for (int position = 0; position < groove.positions(); ++position)
            groove.setOffset (snare, position, snareOffsets[position]);

        return groove;
    }

    juce::MemoryBlock stateWith (const halvestra::ModeSettings& modes)
    {
        HalvestraAudioProcessor source;
        juce::MemoryBlock state;
        source.getStateInformation (state);
        return halvestra::host::withModes (state, [&modes] (halvestra::ModeSettings& m) { m = modes; });
    }

    enum class Transport
    {
        playing,
        stopped,
        noPosition
    };

    struct Played
    {
        int64_t position; // on the host's timeline, in samples from its start
        bool isNoteOn;
        int pitch;
        int64_t shift; // expected: how far the groove moves it, in samples
    };

    using Out = std::map<std::pair<int, bool>, std::vector<int64_t>>;

    /** Plays notes from the start of the timeline, each given to the plug-in `lead` samples before its
        position (sync's latency, which a compensating host feeds early, and whose blocks it places that
        far on), with the transport as given; where each left, less the delay it is always given. */
    Out play (BareVst3Host& host, const std::vector<Played>& notes, int64_t lead, int64_t delay, Transport transport)
    {
        Out out;
        const auto end = notes.back().position + 2 * quarter;

        for (int64_t start = 0; start < end; start += blockSize)
        {
            std::vector<BareVst3Host::Note> in;

            for (const auto& n : notes)
                if (const auto at = n.position - lead; at >= start && at < start + blockSize)
                    in.push_back ({ (int) (at - start), n.isNoteOn, 10, n.pitch, n.isNoteOn ? 100 : 0 });

            BareVst3Host::Transport context { bpm, transport != Transport::stopped, {}, false };

            if (transport != Transport::noPosition)
                context.ppq = (double) (start + lead) / (double) quarter;

            for (const auto& e : host.process (blockSize, context, in))
                out[{ e.pitch, e.isNoteOn }].push_back (start + e.sampleOffset - delay);
        }

        return out;
    }

    /** A snare and a hat struck on every line of the grid for two beats, each near its line (a little
        early or late), each note 1000 samples long; the snare moved by its offset at that line. */
    std::vector<Played> strokesOnEveryLine (GrooveGrid grid, int amountPercent, bool grooveApplies)
    {
        const auto positions = halvestra::infoOf (grid).positionsPerBeat;
        const auto line = quarter / positions;
        const int64_t nearTheLine[] = { 0, 700, -700, 1900 }; // within half of the finest grid's 4000
        std::vector<Played> notes;

        for (int i = 0; i < 2 * positions; ++i)
        {
            const auto on = quarter + i * line + nearTheLine[i % 4];
            const auto ms = grooveApplies ? snareOffsets[i % positions] * amountPercent / 100 : 0;
            const auto shift = (int64_t) ms * 48;

            for (const auto pitch : { snare, hat })
            {
                notes.push_back ({ on, true, pitch, pitch == snare ? shift : 0 });
                notes.push_back ({ on + 1000, false, pitch, pitch == snare ? shift : 0 });
            }
        }

        std::sort (notes.begin(), notes.end(), [] (const auto& a, const auto& b) { return a.position < b.position; });
        return notes;
    }

    Out expectedOf (const std::vector<Played>& notes)
    {
        Out expected;

        for (const auto& n : notes)
            expected[{ n.pitch, n.isNoteOn }].push_back (n.position + n.shift);

        return expected;
    }
}

TEST (HostGroove, NotesMoveByTheirOffsetAtTheirPlaceOnTheTimelineAndKeepTheirLength)
{
    struct Case
    {
        GrooveGrid grid;
        int amountPercent;
        Transport transport;
        bool grooveOn;
        bool moved;
        const char* what;
    };

    const Case cases[] = {
        { GrooveGrid::sixteenths, 100, Transport::playing, true, true, "1/16" },
        { GrooveGrid::eighthTriplets, 200, Transport::playing, true, true, "1/8t at 200 %" },
        { GrooveGrid::sixteenthTriplets, 100, Transport::playing, true, true, "1/16t" },
        { GrooveGrid::sixteenths, 100, Transport::stopped, true, false, "transport stopped" },
        { GrooveGrid::sixteenths, 100, Transport::noPosition, true, false, "no place on the timeline" },
        { GrooveGrid::sixteenths, 100, Transport::playing, false, false, "the groove off" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        BareVst3Host host (halvestra::test::builtModule());
        ASSERT_EQ (host.getError(), "");
        ASSERT_TRUE (host.prepare (rate, blockSize));

        halvestra::ModeSettings modes;
        modes.groove = snareGroove (c.grid, c.amountPercent);
        modes.groove.on = c.grooveOn;
        ASSERT_TRUE (host.setState (stateWith (modes)));

        const auto notes = strokesOnEveryLine (c.grid, c.amountPercent, c.moved);
        EXPECT_EQ (play (host, notes, 0, quarter, c.transport), expectedOf (notes));
    }
}

TEST (HostGroove, WithSyncACompensatingHostGetsEachNoteAtItsPlaceMovedByTheGroove)
{
    BareVst3Host host (halvestra::test::builtModule());
    ASSERT_EQ (host.getError(), "");
    ASSERT_TRUE (host.prepare (rate, blockSize));

    halvestra::ModeSettings modes;
    modes.sync = { true, 30 };
    modes.groove = snareGroove (GrooveGrid::sixteenths, 100);
    ASSERT_TRUE (host.setState (stateWith (modes)));
    host.waitForLatencyAnnouncements (1, std::chrono::seconds (10));
    host.reactivate();

    const auto latency = (int64_t) host.getLatencySamples();
    ASSERT_EQ (latency, 1440);

    // Offsets of -20 to 15 ms, within the headroom of 30 ms.
    const auto notes = strokesOnEveryLine (GrooveGrid::sixteenths, 100, true);
    EXPECT_EQ (play (host, notes, latency, 0, Transport::playing), expectedOf (notes));

    // At 200 %, the second sixteenth's -40 ms asks for more than the headroom: it leaves at once,
    // held at the headroom, its note-off too.
    modes.groove.amountPercent = 200;
    ASSERT_TRUE (host.setState (stateWith (modes)));
    auto pulled = strokesOnEveryLine (GrooveGrid::sixteenths, 200, true);

    for (auto& n : pulled)
        n.shift = std::max<int64_t> (n.shift, -latency);

    EXPECT_EQ (play (host, pulled, latency, 0, Transport::playing), expectedOf (pulled));
}
