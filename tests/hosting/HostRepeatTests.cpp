// Repeat in real hosts: the module driven through the VST3 interfaces alone (the bare host) and
// through JUCE's hosting (as the host tool renders), looping bars, at other block sizes and rates,
// offline, and with the transport stopped.

#include "BareVst3Host.h"
#include "HostedModule.h"
#include "MidiFiles.h"
#include "Render.h"
#include "TestSupport.h"
#include "learn/TempoMap.h"
#include "plugin/MidiTakeFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

using halvestra::ModeSettings;
using halvestra::test::BareVst3Host;

namespace
{
    constexpr double bpm = 120.0;
    constexpr uint32_t seed = 20261217;

    struct PartNote
    {
        double quarter;
        int pitch;
        int velocity; // each note of the part its own, so that a note is known by pitch and velocity
    };

    /** Two bars of eighths: a hi-hat on every one, kick and snare between, ghost snares late in bar 2. */
    std::vector<PartNote> twoBars()
    {
        std::vector<PartNote> part;

        for (int eighth = 0; eighth < 16; ++eighth)
        {
            const auto quarter = eighth * 0.5;
            part.push_back ({ quarter, 42, 40 + eighth * 4 });

            if (eighth % 4 == 0)
                part.push_back ({ quarter, 36, 90 + eighth });
            else if (eighth % 4 == 2)
                part.push_back ({ quarter, 38, 100 + eighth });
            else if (eighth > 10)
                part.push_back ({ quarter, 38, 20 + eighth });
        }

        return part;
    }

    /** A state with random ranges on kick, snare and hat, and repeat as given. */
    juce::MemoryBlock stateWithRandomRanges (const halvestra::RepeatSettings& repeat)
    {
        HalvestraAudioProcessor source;
        halvestra::test::setNoteParameters (source, 36, halvestra::test::breakpointCurve (0, -4, 100, 0, 127, 3, 10));
        halvestra::test::setNoteParameters (source, 38, halvestra::test::breakpointCurve (20, -8, 90, 0, 127, 6, 20));
        halvestra::test::setNoteParameters (source, 42, halvestra::test::breakpointCurve (0, 0, 100, 0, 127, 0, 15));
        juce::MemoryBlock state;
        source.getStateInformation (state);
        return halvestra::host::withModes (state, [&repeat] (ModeSettings& modes) { modes.repeat = repeat; });
    }

    struct Playback
    {
        double rate = 44100.0;
        int blockSize = 512;
        bool offline = false;
        bool playing = true;
        bool splitsAtLoopEnd = true; // else a block plays on over the loop's end from its start
    };

    /** Each note's offsets in ms on every pass (beyond its beat), by pitch and velocity. */
    using OffsetsByNote = std::map<std::pair<int, int>, std::vector<int>>;

    /** Loops the two bars `passes` times through the bare host: every pass plays the same stretch of
        the timeline from its start, as a host's loop does, in blocks that end at the loop's end or,
        as some hosts play, run on over it. */
    OffsetsByNote playLoop (const juce::MemoryBlock& state, const Playback& playback, int passes)
    {
        BareVst3Host host (halvestra::test::builtModule());
        EXPECT_EQ (host.getError(), "");
        EXPECT_TRUE (host.prepare (playback.rate, playback.blockSize, playback.offline));
        EXPECT_TRUE (host.setState (state));

        const auto samplesPerQuarter = playback.rate * 60.0 / bpm;
        const auto passLength = (int64_t) std::llround (8.0 * samplesPerQuarter);
        const auto beat = (int64_t) std::llround (samplesPerQuarter);
        const auto part = twoBars();
        std::map<std::pair<int, int>, int64_t> inPass;
        std::map<std::pair<int, int>, std::vector<int64_t>> out;

        for (const auto& n : part)
            inPass[{ n.pitch, n.velocity }] = (int64_t) std::llround (n.quarter * samplesPerQuarter);

        // One more pass of silence lets the last pass's notes out.
        for (int64_t start = 0; start < (passes + 1) * passLength;)
        {
            const auto inLoop = start % passLength;
            const auto length = (int) (playback.splitsAtLoopEnd
                                           ? std::min<int64_t> (playback.blockSize, passLength - inLoop)
                                           : playback.blockSize);
            std::vector<BareVst3Host::Note> in;

            for (int pass = 0; pass < passes; ++pass)
                for (const auto& n : part)
                    if (const auto at = pass * passLength + inPass[{ n.pitch, n.velocity }];
                        at >= start && at < start + length)
                        in.push_back ({ (int) (at - start), true, 10, n.pitch, n.velocity });

            const BareVst3Host::Transport transport { bpm, playback.playing, (double) inLoop / samplesPerQuarter,
                                                      playback.offline, std::pair (0.0, 8.0) };

            for (const auto& e : host.process (length, transport, in))
                if (e.isNoteOn)
                    out[{ e.pitch, e.velocity }].push_back (start + e.sampleOffset);

            start += length;
        }

        OffsetsByNote offsets;

        for (const auto& [note, positions] : out)
            for (size_t pass = 0; pass < positions.size(); ++pass)
            {
                const auto shift = positions[pass] - (int64_t) pass * passLength - inPass[note] - beat;
                offsets[note].push_back ((int) std::lround ((double) shift * 1000.0 / playback.rate));
            }

        return offsets;
    }

    bool everyPassAlike (const OffsetsByNote& offsets)
    {
        for (const auto& [note, passes] : offsets)
            for (const auto ms : passes)
                if (ms != passes.front())
                    return false;

        return true;
    }
}

TEST (HostRepeat, ALoopedPartKeepsEveryOffsetOnEveryPassOnlyWithRepeatOnAndTheTransportPlaying)
{
    struct Case
    {
        const char* what;
        bool repeatOn;
        bool playing;
        bool splitsAtLoopEnd;
        bool alike;
    };

    // Blocks of 500 samples run over the loop's end (88200 samples) on the second and third pass.
    for (const auto& c : { Case { "repeat on, playing", true, true, true, true },
                           Case { "repeat on, blocks run on over the loop's end", true, true, false, true },
                           Case { "repeat on, transport stopped: drawn anew", true, false, true, false },
                           Case { "repeat off: drawn anew", false, true, true, false } })
    {
        const auto offsets = playLoop (stateWithRandomRanges ({ c.repeatOn, seed }),
                                       { 44100.0, c.splitsAtLoopEnd ? 512 : 500, false, c.playing, c.splitsAtLoopEnd },
                                       3);
        ASSERT_EQ (offsets.size(), twoBars().size()) << c.what;

        for (const auto& [note, passes] : offsets)
            ASSERT_EQ (passes.size(), 3u) << c.what << ": note " << note.first << " velocity " << note.second;

        EXPECT_EQ (everyPassAlike (offsets), c.alike) << c.what;
    }
}

TEST (HostRepeat, BlockSizeRateAndAnOfflineBounceNeverChangeAnOffset)
{
    const auto state = stateWithRandomRanges ({ true, seed });
    const auto reference = playLoop (state, { 44100.0, 512, false, true }, 1);

    // Some notes really are moved, and not all alike.
    std::set<int> distinct;

    for (const auto& [note, passes] : reference)
        distinct.insert (passes.front());

    EXPECT_GT (distinct.size(), 5u);

    for (const auto& playback :
         { Playback { 44100.0, 64 }, Playback { 44100.0, 2048 }, Playback { 96000.0, 64 }, Playback { 96000.0, 512 },
           Playback { 96000.0, 2048 }, Playback { 48000.0, 333, true } })
        EXPECT_EQ (playLoop (state, playback, 1), reference)
            << playback.rate << " Hz, blocks of " << playback.blockSize << (playback.offline ? ", offline" : "");

    // Another seed, another groove.
    EXPECT_NE (playLoop (stateWithRandomRanges ({ true, seed + 1 }), { 44100.0, 512 }, 1), reference);
}

TEST (HostRepeat, ARenderThroughJuceHostingPlaysWhatTheBareHostPlaysInRealTime)
{
    constexpr double rate = 48000.0;
    const auto state = stateWithRandomRanges ({ true, seed });

    // JUCE's hosting, offline in blocks of 1024, as the host tool renders.
    auto loaded = halvestra::host::loadModule (halvestra::test::builtModule(), rate, 1024);
    ASSERT_TRUE (loaded) << loaded.error;
    const auto wrapped = halvestra::host::wrapComponentState (state);
    loaded.instance->setStateInformation (wrapped.getData(), (int) wrapped.getSize());

    juce::MidiFile groove;
    juce::String error;
    ASSERT_TRUE (halvestra::readMidiFile (juce::File (HALVESTRA_EXAMPLE_GROOVE), groove, error)) << error;
    halvestra::host::RenderOptions options;
    options.sampleRate = rate;
    options.blockSize = 1024;
    const auto rendered = halvestra::host::renderThrough (*loaded.instance, groove, options);

    std::multiset<std::pair<int64_t, int64_t>> renderedNotes;

    for (const auto& e : rendered.events)
        if (e.message.isNoteOn())
            renderedNotes.insert ({ e.inSample, e.outSample - e.inSample });

    ASSERT_FALSE (renderedNotes.empty());

    // The bare host plays the same notes in real time, in blocks of 256, with the timeline's position.
    const halvestra::learn::TempoMap map (halvestra::takeOf (groove), std::nullopt);
    std::vector<std::pair<int64_t, juce::MidiMessage>> notes;

    for (int t = 0; t < groove.getNumTracks(); ++t)
        for (const auto* holder : *groove.getTrack (t))
            if (holder->message.isNoteOnOrOff())
                notes.push_back ({ (int64_t) std::llround (map.secondsAtTick (holder->message.getTimeStamp()) * rate),
                                   holder->message });

    BareVst3Host host (halvestra::test::builtModule());
    ASSERT_EQ (host.getError(), "");
    ASSERT_TRUE (host.prepare (rate, 256));
    ASSERT_TRUE (host.setState (state));

    std::stable_sort (notes.begin(), notes.end(), [] (auto& a, auto& b) { return a.first < b.first; });
    const auto last = notes.back().first;
    std::multiset<std::pair<int64_t, int64_t>> played;
    std::map<std::pair<int, int>, std::vector<int64_t>> arrivals; // by pitch and velocity, in order

    for (int64_t start = 0; start < last + (int64_t) rate * 2; start += 256)
    {
        std::vector<BareVst3Host::Note> in;

        for (const auto& [at, m] : notes)
            if (at >= start && at < start + 256)
            {
                in.push_back ({ (int) (at - start), m.isNoteOn(), m.getChannel(), m.getNoteNumber(), m.getVelocity() });

                if (m.isNoteOn())
                    arrivals[{ m.getNoteNumber(), m.getVelocity() }].push_back (at);
            }

        const auto seconds = (double) start / rate;
        const BareVst3Host::Transport transport { map.tempoAtSeconds (seconds), true,
                                                  map.tickAtSeconds (seconds) / map.ticksPerBeat() };

        for (const auto& e : host.process (256, transport, in))
        {
            auto& waiting = arrivals[{ e.pitch, e.velocity }];

            if (e.isNoteOn && ! waiting.empty())
            {
                played.insert ({ waiting.front(), start + e.sampleOffset - waiting.front() });
                waiting.erase (waiting.begin());
            }
        }
    }

    EXPECT_EQ (played, renderedNotes);
}
