/*
 * Plays a host's session on a processor, with its choices drawn from the input, then checks what
 * became of the MIDI events. A step changes the processor's settings, state or timing, or plays a
 * block; blocks go through play, which logs events in eventsIn and eventsOut at absolute sample
 * positions counted by clock. When the input is used up, the notes still on are ended and empty
 * blocks drain the queue, since the checks compare the complete logs. Notes must keep their order
 * within a key and not leave early, while bypassed events have an exact due position, worked out
 * from the latency and preparations logged on the way.
 */
#include "HostSession.h"
#include "ProcessorProbe.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

namespace halvestra::fuzz
{
    namespace
    {
        // Splits the events between the checks: notes are followed key by key, anything else only
        // by its bytes and, if bypassed, its position.
        bool isNoteEvent (const std::vector<uint8_t>& bytes)
        {
            return halvestra::isNoteOnOrOff (bytes.data(), (int) bytes.size());
        }

        /** The channel and key of a note event, as the plug-in reads them. */
        int keyOf (const std::vector<uint8_t>& bytes)
        {
            // Channel nibble 2 and key 60 give 2 * 128 + 60 = 316, which endEveryNote splits again
            // with / 128 and % 128. An event of one byte counts as key 0. The bytes must not be
            // empty.
            return (bytes[0] & 0x0f) * 128 + (bytes.size() > 1 ? bytes[1] & 0x7f : 0);
        }

        bool startsANote (const std::vector<uint8_t>& bytes)
        {
            // A note-on with velocity 0 ends a note in MIDI, so 0x90 60 0 is false here and counts
            // as a note-off.
            return (bytes[0] & 0xf0) == 0x90 && bytes.size() > 2 && (bytes[2] & 0x7f) != 0;
        }

        // The rate of every session's first preparation, and the one that noteWhatTheBlockReached
        // measures a new rate against.
        constexpr double firstRate = 48000.0;
    }

    HostSession::HostSession (FuzzedDataProvider& input, HalvestraAudioProcessor& processorToPlay)
        : in (input),
          processor (processorToPlay)
    {
        // Seeded from the input, so that the processor's draws belong to the input and not to what
        // the run played before.
        processor.seedDraws (in.ConsumeIntegral<uint64_t>());
        processor.setPlayHead (&playHead);
        // Logged with no events before it, so this first preparation never moves a due position in
        // dueOfBypassed.
        prepare (firstRate, 512);
    }

    HostSession::~HostSession()
    {
        // The processor outlives the session and keeps only a pointer to the play head, which is a
        // member here and goes with the session.
        processor.setPlayHead (nullptr);
    }

    bool HostSession::run()
    {
        // Ends because each step takes at least one byte for its choice. Draws made after the last
        // byte give the lowest value of their range, so a step begun with too few bytes still
        // completes.
        while (in.remaining_bytes() > 0)
            step();

        // The note-offs have to go in before the drain, so that they too have left when the logs
        // are compared.
        endEveryNote();
        drain();

        // Only the first failure is reported, and the order matters: a queue that never drained
        // would also show up as lost events, and brokenPromiseOfKeys relies on eachEventLeftOnce
        // having passed.
        if (! drained)
            brokenPromise = "the queue never drained";
        else if (blockOutOfOrder)
            brokenPromise = "a block's output was out of order or outside the block";
        else if (! eachEventLeftOnce())
            brokenPromise = "an event was lost or doubled";
        else if (const auto* broken = brokenPromiseOfKeys())
            brokenPromise = broken;
        else if (! bypassedEventsLeftAsTheyCame())
            brokenPromise = "a bypassed event did not leave as it came";

        return brokenPromise == nullptr;
    }

    void HostSession::step()
    {
        // Mostly blocks, as a host's session is, and a few state saves and loads (each costs as
        // much as hundreds of blocks); the state targets go deeper into those.
        switch (in.ConsumeIntegralInRange (0, 31))
        {
            case 0:
                prepare (
                    in.PickValueInArray ({ 8000.0, 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 192000.0, 384000.0 }),
                    in.ConsumeIntegralInRange (1, 8192));
                break;
            case 1:
            case 2:
                setTiming();
                break;
            case 3:
                // Takes effect with the next block. Events already in the queue keep the mode they
                // were logged with, so a session can mix both kinds.
                bypassed = ! bypassed;
                break;
            case 4:
            case 5:
                changeNoteParameter();
                break;
            case 6:
                changeChoice();
                break;
            case 7:
                // Past the limit the step does nothing more, which bounds the time one input can
                // spend on states.
                if (statesSaved < mostStatesAHostMoves)
                    saveState();
                break;
            case 8:
                if (statesLoaded < mostStatesAHostMoves)
                    loadState();
                break;
            case 9:
                processor.setRepeat ({ in.ConsumeBool(), in.ConsumeIntegral<uint32_t>() });
                break;
            case 10:
                changeSync();
                break;
            case 11:
                changeGroove();
                break;
            default:
                // Neither range heeds the block size last prepared, so a block may be longer than
                // announced, and it may be empty.
                processBlock (in.ConsumeBool() ? in.ConsumeIntegralInRange (0, 1024)
                                               : in.ConsumeIntegralInRange (0, 8192));
                break;
        }
    }

    void HostSession::prepare (double rate, int blockSize)
    {
        // Logged before the calls below, because the ratio needs the rate prepared until now:
        // going from 48000 to 96000 gives 2. The count of events tells dueOfBypassed which ones
        // were sent before this preparation.
        preparations.push_back ({ eventsIn.size(), clock, rate / test::ProcessorProbe::getPreparedRate (processor) });
        // JUCE's prepareToPlay does not itself set what getSampleRate returns; this call does, and
        // noteWhatTheBlockReached reads it.
        processor.setRateAndBufferSizeDetails (rate, blockSize);
        processor.prepareToPlay (rate, blockSize);
    }

    void HostSession::setTiming()
    {
        // One draw in eight leaves the host without a position, and the next line does the same
        // for the tempo.
        playHead.hasPosition = in.ConsumeIntegralInRange (0, 7) != 0;
        const auto hasTempo = in.ConsumeIntegralInRange (0, 7) != 0;
        playHead.playing = in.ConsumeBool();

        switch (in.ConsumeIntegralInRange (0, 3))
        {
            case 0:
                playHead.bpm = 0.0;
                break;
            case 1:
                playHead.bpm = in.ConsumeIntegralInRange (1, 999);
                break;
            case 2:
                playHead.bpm = in.PickValueInArray ({ 1.0, 10.0, 999.0 });
                break;
            default:
                // Any fraction between the limits: a draw of 0 gives 1 BPM, 0.5 gives 500 and 1
                // gives 999.
                playHead.bpm = 1.0 + in.ConsumeProbability<double>() * 998.0;
                break;
        }

        // Dropped only after the switch, so a tempo is drawn from the input whether or not the
        // host reports it.
        if (! hasTempo)
            playHead.bpm.reset();

        // Where the block stands on the timeline, for repeat: none, anywhere a song goes, or out of reach.
        switch (in.ConsumeIntegralInRange (0, 3))
        {
            case 0:
                playHead.ppq.reset();
                break;
            case 1:
                playHead.ppq = in.ConsumeFloatingPointInRange (-8.0, 100000.0);
                break;
            case 2:
                playHead.ppq = in.ConsumeFloatingPoint<double>();
                break;
            default:
                playHead.ppq = in.PickValueInArray ({ 0.0, 1.0e12, -1.0e12, 1.0e300 });
                break;
        }

        // Process on the audio thread with a tempo change just before, or between blocks.
        if (in.ConsumeBool())
            processBlock (in.ConsumeIntegralInRange (0, 2048));
    }

    void HostSession::changeNoteParameter()
    {
        // The first two parameters are the choices that changeChoice sets; the per-note ones
        // follow from index 2.
        const auto index = 2 + in.ConsumeIntegralInRange (0, halvestra::numNotes * halvestra::numParamsPerNote - 1);
        processor.getParameters()[index]->setValueNotifyingHost (in.ConsumeProbability<float>());

        // Automation that arrives with a process call.
        if (in.ConsumeBool())
            processBlock (in.ConsumeIntegralInRange (0, 2048));
    }

    void HostSession::changeChoice()
    {
        auto* choice = processor.getParameters()[in.ConsumeIntegralInRange (0, 1)];
        // Parameters take normalised values, so the draws 0, 1 and 2 become 0, 0.5 and 1.
        choice->setValueNotifyingHost ((float) in.ConsumeIntegralInRange (0, 2) / 2.0f);
    }

    void HostSession::changeSync()
    {
        // Any headroom the editor takes, now and then one beyond it.
        const auto largest = halvestra::SyncSettings::largestHeadroomMs;
        // One draw in eight uses the wide range, which also goes below zero.
        processor.setSync ({ in.ConsumeBool(),
                             in.ConsumeIntegralInRange (0, 7) == 0 ? in.ConsumeIntegralInRange (-largest, 4 * largest)
                                                                   : in.ConsumeIntegralInRange (0, largest) });
    }

    void HostSession::changeGroove()
    {
        // Any grid and amount the groove takes, with a few notes' offsets changed.
        auto groove = processor.getGroove();
        groove.on = in.ConsumeBool();
        groove = groove.withGrid (in.PickValueInArray ({ GrooveGrid::eighths, GrooveGrid::sixteenths,
                                                         GrooveGrid::eighthTriplets, GrooveGrid::sixteenthTriplets }));
        groove.amountPercent = in.ConsumeIntegralInRange (0, GrooveSettings::largestAmountPercent);

        // Positions are drawn from the largest count whichever grid was picked above, and the same
        // offset may be set more than once.
        for (int i = in.ConsumeIntegralInRange (0, 8); i > 0; --i)
            groove.setOffset (
                in.ConsumeIntegralInRange (0, numNotes - 1),
                in.ConsumeIntegralInRange (0, GrooveSettings::mostPositions - 1),
                in.ConsumeIntegralInRange (-GrooveSettings::largestOffsetMs, GrooveSettings::largestOffsetMs));

        // The changes were made on a copy, so the processor gets the new groove in one call and
        // not setting by setting.
        processor.setGroove (groove);
    }

    void HostSession::saveState()
    {
        ++statesSaved;
        juce::MemoryBlock state;
        processor.getStateInformation (state);

        // Four states are kept at most: the fifth save overwrites one of them, picked by the
        // input, so loads can go back to older states as well as the latest.
        if (savedStates.size() < 4)
            savedStates.push_back (std::move (state));
        else
            savedStates[(size_t) in.ConsumeIntegralInRange (0, 3)] = std::move (state);
    }

    void HostSession::loadState()
    {
        ++statesLoaded;
        switch (in.ConsumeIntegralInRange (0, 2))
        {
            case 0:
                // With nothing saved yet the load does nothing, though it still counts towards the
                // limit.
                if (! savedStates.empty())
                {
                    const auto& state = savedStates[in.ConsumeIntegralInRange<size_t> (0, savedStates.size() - 1)];
                    processor.setStateInformation (state.getData(), (int) state.getSize());
                    // Stays set until noteWhatTheBlockReached sees a block with events, so the
                    // load is only credited once something is played after it.
                    stateLoadPending = true;
                }
                break;
            case 1:
                loadForeignState();
                presetLoadPending = true;
                break;
            default:
            {
                // A preset file of any bytes.
                const auto bytes = in.ConsumeBytes<uint8_t> (in.ConsumeIntegralInRange<size_t> (0, 512));
                processor.setStateInformation (bytes.data(), (int) bytes.size());
                presetLoadPending = true;
                break;
            }
        }
    }

    /** A state from another build: an element the plug-in does not know, and a few settings. */
    void HostSession::loadForeignState()
    {
        juce::XmlElement params ("params");

        // The same parameter may be drawn twice, giving two elements with one id, and the values
        // are drawn without regard to the parameter's own range.
        for (int i = in.ConsumeIntegralInRange (0, 4); i > 0; --i)
        {
            auto* child = params.createNewChildElement ("PARAM");
            const auto index = in.ConsumeIntegralInRange (0, halvestra::numParameters - 1);
            // The id is read through RangedAudioParameter, so every parameter below numParameters
            // has to be one.
            auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (processor.getParameters()[index]);
            child->setAttribute ("id", parameter->paramID);
            child->setAttribute ("value", in.ConsumeIntegralInRange (-400, 400));
        }

        // An id and no value, added to every such state, even one without settings.
        params.createNewChildElement ("PARAM")->setAttribute ("id", "fromAnotherBuild");

        juce::MemoryBlock state;
        juce::AudioProcessor::copyXmlToBinary (params, state);
        processor.setStateInformation (state.getData(), (int) state.getSize());
    }

    void HostSession::processBlock (int numSamples)
    {
        // The buffer still holds the last block's output, as the process calls write their result
        // into the one they are given.
        midi.clear();

        // In offset order, as a host fills its buffer (the framework's buffer is slow to take
        // events in any other order).
        auto offset = 0;

        // Stops when the input is used up; otherwise the rest of the count would be filled with
        // events made of lowest values.
        for (int i = in.ConsumeIntegralInRange (0, in.ConsumeBool() ? 8 : 256); i > 0 && in.remaining_bytes() > 0; --i)
        {
            // Held to the block's last sample: with 100 samples, offset 80 and a step of 40 give
            // 99. In an empty block every event stands at 0.
            offset = std::min (std::max (0, numSamples - 1), offset + in.ConsumeIntegralInRange (0, 64));
            addEvent (offset);
        }

        // Has to come before play, which replaces the events in the buffer with the output.
        noteWhatTheBlockReached();
        play (numSamples);
    }

    void HostSession::noteWhatTheBlockReached()
    {
        // Returning here leaves the pending loads set for the next block that has events.
        if (midi.isEmpty())
            return;

        // 0 stands for a tempo the host does not give, and the slowest-tempo test below leaves it
        // out.
        const auto tempo = playHead.hasPosition && playHead.bpm.has_value() ? *playHead.bpm : 0.0;
        // These flags only gather: once a block has reached something, it stays reached for the
        // session.
        reach.bypass |= bypassed;
        reach.sync |= ! bypassed && processor.getSync().on;
        reach.newRate |= processor.getSampleRate() < firstRate || processor.getSampleRate() > firstRate;
        reach.stateLoad |= stateLoadPending;
        reach.presetLoad |= presetLoadPending;
        reach.slowestTempo |= ! bypassed && tempo > 0.0 && tempo <= 1.0;
        reach.fastestTempo |= ! bypassed && tempo >= 999.0;
        reach.grooveOnTimeline |= ! bypassed && processor.getGroove().on && playHead.hasPosition && playHead.playing
            && playHead.ppq.has_value();
        stateLoadPending = presetLoadPending = false;
    }

    void HostSession::play (int numSamples)
    {
        // What went in is what the host's buffer holds, as its framework read the bytes.
        const auto latency = bypassed
            ? processor.getSync().latencySamples (test::ProcessorProbe::getPreparedRate (processor))
            : 0;

        // Copied before the process call overwrites the buffer these point into. With the clock at
        // 1000, an event at offset 20 is logged at 1020, along with the mode and latency in force
        // now, since both may change before it leaves.
        for (const auto metadata : midi)
            eventsIn.push_back ({ std::vector<uint8_t> (metadata.data, metadata.data + metadata.numBytes),
                                  clock + metadata.samplePosition, bypassed, latency });

        audio.setSize (2, numSamples, false, false);
        // Set from the same clock as the logs, so the host's time runs on without gaps from block
        // to block.
        playHead.timeInSamples = clock;

        if (bypassed)
            processor.processBlockBypassed (audio, midi);
        else
            processor.processBlock (audio, midi);

        auto lastOffset = 0;

        for (const auto metadata : midi)
        {
            // Equal offsets are in order. The max lets an empty block put out events at offset 0,
            // while in a block of 64 an event at 64 is outside. As lastOffset starts at 0, a
            // negative offset is caught too.
            if (metadata.samplePosition < lastOffset || metadata.samplePosition >= std::max (1, numSamples))
                blockOutOfOrder = true;

            lastOffset = metadata.samplePosition;
            // The mode here is that of the block the event left in, which may differ from the one
            // it came in; the checks go by the sent event's.
            eventsOut.push_back ({ std::vector<uint8_t> (metadata.data, metadata.data + metadata.numBytes),
                                   clock + metadata.samplePosition, bypassed });
        }

        // Moved only after the output is logged, so that events in and out of one block share its
        // start.
        clock += numSamples;
    }

    void HostSession::addEvent (int offset)
    {
        // Drawn for every kind of event, also those that use only the channel or none of the
        // three.
        const auto channel = (uint8_t) in.ConsumeIntegralInRange (0, 15);
        const auto data1 = (uint8_t) in.ConsumeIntegralInRange (0, 127);
        const auto data2 = (uint8_t) in.ConsumeIntegralInRange (0, 127);

        switch (in.ConsumeIntegralInRange (0, 5))
        {
            case 0:
            case 1:
            {
                const uint8_t note[] = { (uint8_t) ((in.ConsumeBool() ? 0x90 : 0x80) | channel), data1, data2 };
                midi.addEvent (note, 3, offset);
                break;
            }
            case 2:
            {
                // The status runs from 0x80 to 0xff, so 7 with channel 0 gives 0xf0, the start of
                // a system-exclusive message. The buffer keeps only as many bytes as the status
                // calls for, such as two for a program change, which is why play logs what it
                // reads back.
                const uint8_t message[] = { (uint8_t) (0x80 | (in.ConsumeIntegralInRange (0, 7) << 4) | channel), data1,
                                            data2 };
                midi.addEvent (message, 3, offset);
                break;
            }
            case 3:
                addSysex (offset);
                break;
            default:
            {
                // Any bytes at all, as far as the framework's buffer takes them.
                const auto bytes = in.ConsumeBytes<uint8_t> (in.ConsumeIntegralInRange<size_t> (1, 4));

                // ConsumeBytes gives no more than the input has left, which can be nothing
                // although at least one byte was asked for.
                if (! bytes.empty())
                    midi.addEvent (bytes.data(), (int) bytes.size(), offset);

                break;
            }
        }
    }

    void HostSession::addSysex (int offset)
    {
        // Mostly short; now and then longer than the queue's pool, or as long as a buffer takes.
        const auto kind = in.ConsumeIntegralInRange (0, 15);
        // Twelve kinds in 16 are short, three medium and one long. The length leaves out the first
        // and last byte, hence the 2 taken off so that the whole message never exceeds
        // longestSysex.
        const auto length = kind < 12 ? in.ConsumeIntegralInRange (1, 32)
            : kind < 15               ? in.ConsumeIntegralInRange (33, 2048)
                                      : in.ConsumeIntegralInRange (2049, longestSysex - 2);
        // The filler is below 0x80, so it cannot be taken for the 0xf7 that ends the message.
        std::vector<uint8_t> sysex ((size_t) length + 2, (uint8_t) in.ConsumeIntegralInRange (0, 127));
        sysex.front() = 0xf0;
        sysex.back() = 0xf7;

        // An unterminated one runs to the end of what is given.
        if (in.ConsumeIntegralInRange (0, 7) == 0)
            sysex.back() = 0x01;

        midi.addEvent (sysex.data(), (int) sysex.size(), offset);
    }

    /** A last block that ends every note the session left sounding. */
    void HostSession::endEveryNote()
    {
        // Built from what was sent, in order, so each key ends up with its last event: on then off
        // leaves false, off then on leaves true.
        std::map<int, bool> sounding;

        for (const auto& e : eventsIn)
            if (isNoteEvent (e.bytes))
                sounding[keyOf (e.bytes)] = startsANote (e.bytes);

        midi.clear();

        for (const auto& [key, on] : sounding)
        {
            if (! on)
                continue;

            const uint8_t noteOff[] = { (uint8_t) (0x80 | (key / 128)), (uint8_t) (key % 128), 0 };
            midi.addEvent (noteOff, 3, 0);
        }

        // Played directly, without noteWhatTheBlockReached, so this closing block does not count
        // as something the input reached. It goes out in whichever mode the session ended in.
        play (64);
    }

    void HostSession::drain()
    {
        // A beat at 1 BPM and the largest offset any settings give, at the highest rate, is
        // well under 20000 blocks of 8192 samples.
        for (int block = 0; test::ProcessorProbe::getNumScheduledMessages (processor) > 0; ++block)
        {
            // At 384000 Hz a beat at 1 BPM is 60 s, or 23040000 samples, about 2813 blocks.
            // Reaching the limit means the queue is stuck, and run reports that instead of looping
            // for ever.
            if (block == 20000)
            {
                drained = false;
                return;
            }

            midi.clear();
            play (8192);
        }
    }

    // The event must be an element of eventsIn itself, not a copy, because its index comes from
    // its address.
    int64_t HostSession::dueOfBypassed (const SessionEvent& sent) const
    {
        // After sync's latency; a preparation at another rate before then keeps the time left.
        const auto index = (size_t) (&sent - eventsIn.data());
        auto due = sent.position + sent.latency;

        // Applies to events sent before the preparation and still waiting at it, in the order the
        // preparations came, each working on the due left by the one before. Sent at 1000 with
        // latency 480, an event is due at 1480; a change from 48000 to 96000 at 1200 doubles the
        // 280 samples left, making it 1760.
        for (const auto& preparation : preparations)
            if (preparation.eventsBefore > index && due > preparation.when)
                due = preparation.when
                    + std::max<int64_t> (0, std::llround ((double) (due - preparation.when) * preparation.rateRatio));

        return due;
    }

    bool HostSession::isLeftAsItCame (const SessionEvent& sent, const SessionEvent& left,
                                      const SessionEvent* leftBefore) const
    {
        // Unless the event of its key before it left later.
        const auto due = dueOfBypassed (sent);
        // A note due at 1480 whose key's previous event left at 1500 must leave at exactly 1500,
        // which keeps the key's order. The first event of a key has none before it and must leave
        // when due.
        const auto heldUntil = leftBefore != nullptr ? std::max (due, leftBefore->position) : due;
        return left.position == heldUntil;
    }

    bool HostSession::bypassedEventsLeftAsTheyCame() const
    {
        // A multiset, as two identical events at one position are two events and each needs its
        // own match.
        std::multiset<std::pair<int64_t, std::vector<uint8_t>>> left;

        for (const auto& e : eventsOut)
            left.insert ({ e.position, e.bytes });

        // Only a note event can be held, behind its key; brokenPromiseOfKeys sees to those.
        for (const auto& e : eventsIn)
        {
            if (! e.bypassed || isNoteEvent (e.bytes))
                continue;

            const auto found = left.find ({ dueOfBypassed (e), e.bytes });

            if (found == left.end())
                return false;

            // Erasing through the iterator takes out one copy; erasing by value would take all
            // equal ones and fail the next identical event.
            left.erase (found);
        }

        return true;
    }

    bool HostSession::eachEventLeftOnce() const
    {
        std::vector<std::vector<uint8_t>> sent, left;

        for (const auto& e : eventsIn)
            sent.push_back (e.bytes);

        for (const auto& e : eventsOut)
            left.push_back (e.bytes);

        // Sorted by bytes alone, since delays may reorder events: the lists are then equal only if
        // nothing was lost, doubled or altered, whatever its position.
        std::sort (sent.begin(), sent.end());
        std::sort (left.begin(), left.end());
        return sent == left;
    }

    const char* HostSession::brokenPromiseOfKeys() const
    {
        // Pointers into the two logs, which stay unchanged while this runs. Each key's list keeps
        // the order of its log.
        std::map<int, std::vector<const SessionEvent*>> sentByKey, leftByKey;

        for (const auto& e : eventsIn)
            if (isNoteEvent (e.bytes))
                sentByKey[keyOf (e.bytes)].push_back (&e);

        for (const auto& e : eventsOut)
            if (isNoteEvent (e.bytes))
                leftByKey[keyOf (e.bytes)].push_back (&e);

        for (const auto& [key, sent] : sentByKey)
        {
            // A key of which nothing left gets an empty list here, and the size test below reports
            // it.
            const auto& left = leftByKey[key];

            if (left.size() != sent.size())
                return "a key's notes were lost or doubled";

            auto sounding = false;

            // Pairs the events by place: the first sent with the first left, and so on. That holds
            // only because a key's events may not overtake each other, even when their delays
            // differ.
            for (size_t i = 0; i < sent.size(); ++i)
            {
                if (left[i]->bytes != sent[i]->bytes)
                    return "a key's notes left in another order";

                if (left[i]->position < sent[i]->position)
                    return "a note left before it came";

                // A bypassed one leaves as it came unless the event of its key before it left later.
                if (sent[i]->bypassed && ! isLeftAsItCame (*sent[i], *left[i], i > 0 ? left[i - 1] : nullptr))
                    return "a bypassed note did not leave as it came";

                // Only the value after the last event counts. endEveryNote sent a note-off to each
                // key still on, so a key whose last event out starts a note has been left
                // sounding.
                sounding = startsANote (left[i]->bytes);
            }

            if (sounding)
                return "a note was left hanging";
        }

        return nullptr;
    }
}
