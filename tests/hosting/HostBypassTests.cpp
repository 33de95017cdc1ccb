// A host bypasses the built module while notes are in flight, as DAWs do with the plug-in's
// bypass parameter: what is queued still leaves at its time, what arrives passes at once (never
// before a queued event of its key), and no note hangs. Driven by a host written on the VST3
// interfaces alone and by JUCE's VST3 hosting, at a very slow, an ordinary and the fastest tempo.

#include "BareVst3Host.h"
#include "HostedModule.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

using halvestra::test::BareVst3Host;

namespace
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 512;

    struct NoteEvent
    {
        int64_t position;
        bool isNoteOn;
        int pitch;

        bool operator== (const NoteEvent& other) const
        {
            return position == other.position && isNoteOn == other.isNoteOn && pitch == other.pitch;
        }
    };

    std::ostream& operator<< (std::ostream& stream, const NoteEvent& e)
    {
        return stream << (e.isNoteOn ? "on " : "off ") << e.pitch << " at " << e.position;
    }

    // The host bypasses whole blocks: from 6144 to 49152 and again from 73728 to 81920.
    bool isBypassed (int64_t blockStart)
    {
        return (blockStart >= 6144 && blockStart < 49152) || (blockStart >= 73728 && blockStart < 81920);
    }

    const std::vector<NoteEvent> played {
        { 1000, true, 38 },   { 2000, true, 40 },   // in flight when the bypass starts...
        { 13000, false, 38 }, { 30000, false, 40 }, // ...and their note-offs during it
        { 5000, true, 36 },   { 5500, false, 36 },  { 7000, true, 36 }, { 8000, false, 36 }, // struck again
        { 20000, true, 42 },  { 60000, false, 42 }, // on during the bypass, off after it
        { 40000, true, 44 },  { 45000, false, 44 }, // both during it
        { 48900, true, 46 },  { 49200, false, 46 }, // on in its last block, off in the first after it
        { 70000, true, 47 },  { 75000, false, 47 }, // on before the second bypass, off during it
        { 80000, true, 48 },  { 90000, false, 48 },
    };

    std::vector<NoteEvent> inArrivalOrder()
    {
        auto events = played;
        std::stable_sort (events.begin(), events.end(),
                          [] (const auto& a, const auto& b) { return a.position < b.position; });
        return events;
    }

    int64_t beatAt (double bpm)
    {
        return std::llround (60.0 / bpm * rate);
    }

    /** A bypassed block's events leave as they come, others a beat later, each no earlier than the
        event of its key before it; events due together leave in the order they came. */
    std::vector<NoteEvent> expectedOutput (double bpm)
    {
        std::map<int, int64_t> lastDue;
        std::vector<NoteEvent> out;

        for (const auto& e : inArrivalOrder())
        {
            const auto blockStart = e.position / blockSize * blockSize;
            auto due = isBypassed (blockStart) ? e.position : e.position + beatAt (bpm);

            if (const auto last = lastDue.find (e.pitch); last != lastDue.end())
                due = std::max (due, last->second);

            lastDue[e.pitch] = due;
            out.push_back ({ due, e.isNoteOn, e.pitch });
        }

        std::stable_sort (out.begin(), out.end(),
                          [] (const auto& a, const auto& b) { return a.position < b.position; });
        return out;
    }

    int numBlocksFor (double bpm)
    {
        return (int) ((played.back().position + 2 * beatAt (bpm)) / blockSize) + 2;
    }

    void expectEveryKeyAlternatesAndEndsOff (const std::vector<NoteEvent>& out)
    {
        std::map<int, bool> sounding;

        for (const auto& e : out)
        {
            EXPECT_NE (sounding[e.pitch], e.isNoteOn) << e << ": not alternating";
            sounding[e.pitch] = e.isNoteOn;
        }

        for (const auto& [pitch, on] : sounding)
            EXPECT_FALSE (on) << "note " << pitch << " hangs";

        EXPECT_EQ (out.size(), played.size());
    }

    std::vector<NoteEvent> playThroughBareHost (double bpm)
    {
        BareVst3Host host (halvestra::test::builtModule());
        EXPECT_EQ (host.getError(), "");
        EXPECT_TRUE (host.prepare (rate, blockSize)) << host.getError();

        const auto bypass = host.findBypassParameter();
        EXPECT_NE (bypass, 0xffffffffu);

        const auto events = inArrivalOrder();
        size_t next = 0;
        auto bypassed = false;
        std::vector<NoteEvent> out;

        for (int block = 0; block < numBlocksFor (bpm); ++block)
        {
            const auto blockStart = host.getSamplesProcessed();
            std::vector<BareVst3Host::Note> notes;
            std::vector<BareVst3Host::ParameterChange> changes;

            for (; next < events.size() && events[next].position < blockStart + blockSize; ++next)
                notes.push_back ({ (int) (events[next].position - blockStart), events[next].isNoteOn, 1,
                                   events[next].pitch, events[next].isNoteOn ? 100 : 0 });

            // As DAWs switch bypass: a change of the parameter with the process call.
            if (isBypassed (blockStart) != bypassed)
            {
                bypassed = ! bypassed;
                changes.push_back ({ bypass, 0, bypassed ? 1.0 : 0.0 });
            }

            for (const auto& note : host.process (blockSize, bpm, true, notes, changes))
                out.push_back ({ blockStart + note.sampleOffset, note.isNoteOn, note.pitch });
        }

        return out;
    }

    std::vector<NoteEvent> playThroughJucesHosting (double bpm)
    {
        auto loaded = halvestra::host::loadModule (halvestra::test::builtModule(), rate, blockSize);
        EXPECT_TRUE (loaded) << loaded.error;

        if (! loaded)
            return {};

        auto& instance = *loaded.instance;
        auto* bypass = instance.getBypassParameter();
        EXPECT_NE (bypass, nullptr);

        if (bypass == nullptr)
            return {};

        halvestra::test::TestPlayHead playHead;
        playHead.bpm = bpm;
        instance.setPlayHead (&playHead);
        instance.prepareToPlay (rate, blockSize);

        juce::AudioBuffer<float> audio (2, blockSize);
        juce::MidiBuffer midi;
        const auto events = inArrivalOrder();
        size_t next = 0;
        std::vector<NoteEvent> out;

        for (int block = 0; block < numBlocksFor (bpm); ++block)
        {
            const auto blockStart = (int64_t) block * blockSize;
            midi.clear();

            for (; next < events.size() && events[next].position < blockStart + blockSize; ++next)
            {
                const auto& e = events[next];
                const auto offset = (int) (e.position - blockStart);
                midi.addEvent (e.isNoteOn ? juce::MidiMessage::noteOn (1, e.pitch, (juce::uint8) 100)
                                          : juce::MidiMessage::noteOff (1, e.pitch),
                               offset);
            }

            if ((bypass->getValue() >= 0.5f) != isBypassed (blockStart))
                bypass->setValueNotifyingHost (isBypassed (blockStart) ? 1.0f : 0.0f);

            playHead.timeInSamples = blockStart;
            instance.processBlock (audio, midi);

            for (const auto metadata : midi)
            {
                const auto message = metadata.getMessage();
                out.push_back ({ blockStart + metadata.samplePosition, message.isNoteOn(), message.getNoteNumber() });
            }
        }

        instance.releaseResources();
        instance.setPlayHead (nullptr);
        return out;
    }
}

namespace
{
    void expectBypassKeepsItsPromisesAtEveryTempo (std::vector<NoteEvent> (*play) (double bpm))
    {
        for (const auto bpm : { 1.0, 120.0, 999.0 })
        {
            SCOPED_TRACE (juce::String (bpm) + " BPM");
            const auto out = play (bpm);
            EXPECT_EQ (out, expectedOutput (bpm));
            expectEveryKeyAlternatesAndEndsOff (out);
        }
    }
}

TEST (HostBypass, NotesInFlightLeaveOnTimeAndNothingHangsThroughABareHost)
{
    expectBypassKeepsItsPromisesAtEveryTempo (&playThroughBareHost);
}

TEST (HostBypass, NotesInFlightLeaveOnTimeAndNothingHangsThroughJucesHosting)
{
    expectBypassKeepsItsPromisesAtEveryTempo (&playThroughJucesHosting);
}
