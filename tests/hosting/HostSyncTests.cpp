// Sync in a host that compensates plug-in latency, driven through the VST3 interfaces alone: the
// latency the module reports and when and where it announces a change, where events come back
// when the host feeds them early by that latency, and what happens to events in flight when the
// latency changes.

#include "BareVst3Host.h"
#include "HostedModule.h"
#include "TestSupport.h"
#include "model/SyncSettings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

using halvestra::SyncSettings;
using halvestra::test::BareVst3Host;
using namespace std::chrono_literals;

namespace
{
    constexpr int blockSize = 512;

    void loadSync (BareVst3Host& host, const SyncSettings& settings)
    {
        const auto state = halvestra::host::withSync (host.getState(), settings);
        ASSERT_FALSE (state.isEmpty());
        ASSERT_TRUE (host.setState (state));
    }

    size_t latencyAnnouncements (const std::vector<BareVst3Host::Restart>& restarts)
    {
        return (size_t) std::count_if (restarts.begin(), restarts.end(),
                                       [] (const auto& r) { return r.announcesLatency(); });
    }

    /** The host's side of a restart: wait for the announcement, then re-activate, as DAWs do. */
    std::vector<BareVst3Host::Restart> answerLatencyChange (BareVst3Host& host, size_t announcementsSoFar,
                                                            std::chrono::milliseconds timeout = 10s)
    {
        auto restarts = host.waitForLatencyAnnouncements (announcementsSoFar + 1, timeout);

        if (latencyAnnouncements (restarts) > announcementsSoFar)
            host.reactivate();

        return restarts;
    }

    struct Played
    {
        int64_t position; // on the host's timeline (when not compensated: on the plug-in's clock)
        bool isNoteOn;
        int pitch;
    };

    using ChangesAt = std::function<std::vector<BareVst3Host::ParameterChange> (int64_t blockStart)>;

    /** Plays notes through the host, each given to the plug-in `lead` samples before its position,
        block by block at the tempos given per block and with the parameter changes given per block;
        returns where each came out, by pitch and kind. */
    std::map<std::pair<int, bool>, std::vector<int64_t>> play (BareVst3Host& host, const std::vector<Played>& notes,
                                                               int64_t lead, int64_t length,
                                                               const std::function<double (int64_t)>& tempoAt,
                                                               const ChangesAt& changesAt = {})
    {
        std::map<std::pair<int, bool>, std::vector<int64_t>> out;

        for (int64_t start = host.getSamplesProcessed(), end = start + length; start < end; start += blockSize)
        {
            std::vector<BareVst3Host::Note> in;

            for (const auto& n : notes)
                if (const auto at = n.position - lead; at >= start && at < start + blockSize)
                    in.push_back ({ (int) (at - start), n.isNoteOn, 10, n.pitch, n.isNoteOn ? 100 : 0 });

            const auto changes = changesAt ? changesAt (start) : std::vector<BareVst3Host::ParameterChange>();

            for (const auto& e : host.process (blockSize, tempoAt (start), true, in, changes))
                out[{ e.pitch, e.isNoteOn }].push_back (start + e.sampleOffset);
        }

        return out;
    }
}

TEST (HostSync, LatencyIsTheHeadroomAtEveryRateAndEachChangeIsAnnouncedOnceOffTheAudioThread)
{
    BareVst3Host host (halvestra::test::builtModule());
    ASSERT_EQ (host.getError(), "");
    ASSERT_TRUE (host.prepare (44100.0, blockSize));
    EXPECT_EQ (host.getLatencySamples(), 0u);

    // This thread calls process: the audio thread, as far as the plug-in can tell.
    const auto audioThread = std::this_thread::get_id();
    host.process (blockSize, 120.0, true, {});

    loadSync (host, { true, 100 });
    auto restarts = answerLatencyChange (host, 0);
    ASSERT_EQ (latencyAnnouncements (restarts), 1u);
    EXPECT_NE (restarts.back().thread, audioThread);
    EXPECT_EQ (host.getLatencySamples(), 4410u);

    // The re-activation that answers it, and tempo changes, leave the value alone.
    for (const auto bpm : { 60.0, 174.0, 999.0, 1.0 })
        host.process (blockSize, bpm, true, {});

    EXPECT_EQ (latencyAnnouncements (host.waitForLatencyAnnouncements (2, 300ms)), 1u);
    EXPECT_EQ (host.getLatencySamples(), 4410u);

    // A new rate: the headroom in samples at that rate, once the host has prepared the plug-in.
    ASSERT_TRUE (host.prepare (96000.0, blockSize));
    EXPECT_EQ (host.getLatencySamples(), 9600u);
    const auto afterNewRate = latencyAnnouncements (host.waitForLatencyAnnouncements (3, 300ms));
    EXPECT_LE (afterNewRate, 2u);

    struct Step
    {
        SyncSettings loaded;
        bool announced;
        uint32_t latency;
    };

    const Step steps[] = {
        { { true, 250 }, true, 24000 }, { { true, 250 }, false, 24000 }, // the same again
        { { true, 900 }, true, 86400 }, { { false, 900 }, true, 0 },     { { false, 100 }, false, 0 },
        { { true, 0 }, false, 0 },      { { true, 1 }, true, 96 },
    };

    auto announcements = afterNewRate;

    for (const auto& step : steps)
    {
        loadSync (host, step.loaded);
        restarts = answerLatencyChange (host, announcements, step.announced ? 10s : 300ms);
        const auto expected = announcements + (step.announced ? 1u : 0u);

        // Nothing further arrives late.
        if (step.announced)
            restarts = host.waitForLatencyAnnouncements (expected + 1, 200ms);

        EXPECT_EQ (latencyAnnouncements (restarts), expected) << step.loaded.headroomMs;
        EXPECT_EQ (host.getLatencySamples(), step.latency) << step.loaded.headroomMs;
        EXPECT_NE (restarts.back().thread, audioThread);
        announcements = latencyAnnouncements (restarts);
    }
}

TEST (HostSync, ACompensatingHostGetsZeroOffsetNotesAtTheirTimelineSampleAtAnyTempo)
{
    struct Case
    {
        double rate;
        std::function<double (int64_t)> tempoAt;
        const char* tempos;
    };

    const auto constant = [] (double bpm) { return [bpm] (int64_t) { return bpm; }; };
    const auto changing = [] (int64_t blockStart)
    {
        const double bpms[] = { 60.0, 120.0, 174.0, 97.5 };
        return bpms[(blockStart / (7 * blockSize)) % 4];
    };

    const Case cases[] = {
        { 44100.0, constant (60.0), "60" },   { 44100.0, constant (120.0), "120" },
        { 44100.0, constant (174.0), "174" }, { 44100.0, changing, "changing" },
        { 96000.0, constant (60.0), "60" },   { 96000.0, constant (120.0), "120" },
        { 96000.0, constant (174.0), "174" }, { 96000.0, changing, "changing" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.rate << " Hz, tempo " << c.tempos);

        BareVst3Host host (halvestra::test::builtModule());
        ASSERT_EQ (host.getError(), "");
        ASSERT_TRUE (host.prepare (c.rate, blockSize));
        loadSync (host, { true, 100 });
        answerLatencyChange (host, 0);

        const auto latency = (int64_t) host.getLatencySamples();
        ASSERT_EQ (latency, juce::roundToInt (c.rate / 10.0));

        // Note 40 is played 30 ms early by its settings; the others have none.
        const auto early = [&] (const juce::String& name)
        {
            const auto id = host.findParameter (name + "40");
            return BareVst3Host::ParameterChange { id, 0, host.normalisedValueOf (id, "-30") };
        };

        host.process (blockSize, c.tempoAt (0), true, {},
                      { early ("High Delay "), early ("Center Delay "), early ("Low Delay") });

        const auto start = host.getSamplesProcessed() + latency;
        std::vector<Played> notes;

        for (int i = 0; i < 40; ++i)
        {
            const auto at = start + i * 4409 + (i % 3) * 777;
            const auto pitch = i % 5 == 0 ? 40 : 36 + i % 4;
            notes.push_back ({ at, true, pitch });
            notes.push_back ({ at + 2000, false, pitch });
        }

        const auto out = play (host, notes, latency, 40 * 4409 + 3 * latency, c.tempoAt);
        const auto thirtyMs = juce::roundToInt (c.rate * 0.03);

        std::map<std::pair<int, bool>, std::vector<int64_t>> expected;

        for (const auto& n : notes)
            expected[{ n.pitch, n.isNoteOn }].push_back (n.position - (n.pitch == 40 ? thirtyMs : 0));

        EXPECT_EQ (out, expected);
    }
}

TEST (HostSync, OffLeavesTheLatencyAtNoneAndEveryEventOneBeatLate)
{
    BareVst3Host host (halvestra::test::builtModule());
    ASSERT_EQ (host.getError(), "");
    ASSERT_TRUE (host.prepare (48000.0, blockSize));

    const std::vector<Played> notes { { 1000, true, 38 },
                                      { 3000, false, 38 },
                                      { 30001, true, 42 },
                                      { 40000, false, 42 } };
    const auto out = play (host, notes, 0, 96000, [] (int64_t) { return 120.0; });

    EXPECT_EQ (host.getLatencySamples(), 0u);
    EXPECT_EQ (latencyAnnouncements (host.waitForLatencyAnnouncements (1, 200ms)), 0u);

    const std::map<std::pair<int, bool>, std::vector<int64_t>> expected {
        { { 38, true }, { 25000 } },
        { { 38, false }, { 27000 } },
        { { 42, true }, { 54001 } },
        { { 42, false }, { 64000 } },
    };
    EXPECT_EQ (out, expected);
}

TEST (HostSync, EventsInFlightKeepTheirPlaceWhenTheLatencyChanges)
{
    // 48 kHz, 120 BPM: a beat is 24000 samples; the headroom goes 100 ms, 300 ms, then off.
    BareVst3Host host (halvestra::test::builtModule());
    ASSERT_EQ (host.getError(), "");
    ASSERT_TRUE (host.prepare (48000.0, blockSize));
    const auto constantTempo = [] (int64_t) { return 120.0; };

    loadSync (host, { true, 100 });
    answerLatencyChange (host, 0);
    const auto t0 = host.getSamplesProcessed();

    // Each phase plays a note whose note-off comes after the change, then the change lands
    // (with the host's re-activation) while both are in flight.
    auto first = play (host, { { t0 + 100, true, 38 }, { t0 + 4000, false, 38 } }, 0, 4096, constantTempo);
    loadSync (host, { true, 300 });
    answerLatencyChange (host, 1);
    const auto t1 = host.getSamplesProcessed();

    auto second = play (host, { { t1 + 100, true, 40 }, { t1 + 200, false, 40 } }, 0, 4096, constantTempo);
    loadSync (host, { false, 300 });
    answerLatencyChange (host, 2);
    const auto t2 = host.getSamplesProcessed();

    auto third = play (host, { { t2 + 100, true, 42 }, { t2 + 200, false, 42 } }, 0, 48000, constantTempo);

    std::map<std::pair<int, bool>, std::vector<int64_t>> all;

    for (auto* phase : { &first, &second, &third })
        for (auto& [key, positions] : *phase)
            all[key].insert (all[key].end(), positions.begin(), positions.end());

    const std::map<std::pair<int, bool>, std::vector<int64_t>> expected {
        { { 38, true }, { t0 + 100 + 4800 } },  { { 38, false }, { t0 + 4000 + 4800 } },
        { { 40, true }, { t1 + 100 + 14400 } }, { { 40, false }, { t1 + 200 + 14400 } },
        { { 42, true }, { t2 + 100 + 24000 } }, { { 42, false }, { t2 + 200 + 24000 } },
    };
    EXPECT_EQ (all, expected);
}

TEST (HostSync, BypassKeepsTheLatencySoBypassedNotesStayOnTheTimeline)
{
    // 48 kHz, a headroom of 100 ms (4800 samples); note 38 is set 30 ms (1440 samples) early.
    BareVst3Host host (halvestra::test::builtModule());
    ASSERT_EQ (host.getError(), "");
    ASSERT_TRUE (host.prepare (48000.0, blockSize));
    loadSync (host, { true, 100 });
    answerLatencyChange (host, 0);

    const auto latency = (int64_t) host.getLatencySamples();
    ASSERT_EQ (latency, 4800);

    const auto bypass = host.findBypassParameter();
    const auto early = [&] (const juce::String& name)
    {
        const auto id = host.findParameter (name + "38");
        return BareVst3Host::ParameterChange { id, 0, host.normalisedValueOf (id, "-30") };
    };

    host.process (blockSize, 120.0, true, {}, { early ("High Delay "), early ("Center Delay "), early ("Low Delay") });

    // On the timeline: before, during and after a bypass from 20480 to 40960 (as the plug-in
    // gets them: 4800 samples earlier, so 15680 to 36160 of the timeline is bypassed).
    const auto t0 = host.getSamplesProcessed() + latency;
    const std::vector<Played> notes {
        { t0 + 5000, true, 38 },  { t0 + 6000, false, 38 },  { t0 + 7000, true, 42 },  { t0 + 8000, false, 42 },
        { t0 + 25000, true, 38 }, { t0 + 26000, false, 38 }, { t0 + 27000, true, 42 }, { t0 + 28000, false, 42 },
        { t0 + 45000, true, 38 }, { t0 + 46000, false, 38 }, { t0 + 47000, true, 42 }, { t0 + 48000, false, 42 },
    };

    const auto start = host.getSamplesProcessed();
    auto bypassed = false;
    const auto bypassChanges = [&] (int64_t blockStart)
    {
        std::vector<BareVst3Host::ParameterChange> changes;
        const auto shouldBypass = blockStart - start >= 20480 - blockSize && blockStart - start < 40960 - blockSize;

        if (shouldBypass != bypassed)
        {
            bypassed = shouldBypass;
            changes.push_back ({ bypass, 0, bypassed ? 1.0 : 0.0 });
        }

        return changes;
    };

    const auto out = play (
        host, notes, latency, 60000, [] (int64_t) { return 120.0; }, bypassChanges);

    // Bypassed, the snare leaves without its offset, and still on its timeline sample.
    const std::map<std::pair<int, bool>, std::vector<int64_t>> expected {
        { { 38, true }, { t0 + 5000 - 1440, t0 + 25000, t0 + 45000 - 1440 } },
        { { 38, false }, { t0 + 6000 - 1440, t0 + 26000, t0 + 46000 - 1440 } },
        { { 42, true }, { t0 + 7000, t0 + 27000, t0 + 47000 } },
        { { 42, false }, { t0 + 8000, t0 + 28000, t0 + 48000 } },
    };
    EXPECT_EQ (out, expected);
}
