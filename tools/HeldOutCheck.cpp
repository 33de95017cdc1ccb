/*
 * Measures how well a feel learned from the first half of a take places the hits of the second.
 * checkTake reads the file, splits its notes at a bar line and gives the first part to learnFrom.
 * It then loads the learned feel into the module; programmedPart quantizes the later notes while
 * noting where they were played, and judge renders them and adds up the errors. The map of played
 * hits links those two steps, so its key must come out the same on both sides. Failures end up as
 * text in TakeCheck::problem.
 */
#include "HeldOutCheck.h"
#include "FeelPreset.h"
#include "HostedModule.h"
#include "Render.h"
#include "learn/LearnSummary.h"
#include "learn/TakeChannels.h"
#include "learn/TakeHits.h"
#include "learn/TempoMap.h"
#include "plugin/MidiTakeFile.h"

#include <climits>
#include <cmath>
#include <tuple>

namespace halvestra::host
{
    void PlacementErrors::add (const PlacementErrors& other)
    {
        hits += other.hits;
        noShift += other.noShift;
        drumMean += other.drumMean;
        learned += other.learned;
        learnedShiftMs += other.learnedShiftMs;
    }

    // The member pointer picks the sum to read. Two hits that miss by 3 and 4 ms give a sum of 25,
    // and the root of 25 / 2 is 3.54 ms. Only the squared sums suit it: learnedShiftMs is signed
    // and may be negative.
    double PlacementErrors::rmsMs (double PlacementErrors::*errors) const
    {
        return hits == 0 ? 0.0 : std::sqrt (this->*errors / hits);
    }

    // The three sums cover the same hits, so the hit count cancels out. With sums of 100 and 90
    // and a margin of 0.03 the limit is 90 * 1.0609 = 95.48. Without hits it compares 0 with 0 and
    // answers false.
    bool PlacementErrors::learnedIsWorse (double margin) const
    {
        // Compared as mean squares: a margin on the root is its square on them.
        return learned > std::min (noShift, drumMean) * (1.0 + margin) * (1.0 + margin);
    }

    namespace
    {
        /** Where a programmed hit was played. */
        struct PlayedHit
        {
            double playedSeconds = 0.0;
            double programmedSeconds = 0.0; // on its sixteenth
        };

        /** A note-on as the render pairs it: channel, note, velocity and the sample it went in at. */
        using NoteOnKey = std::tuple<int, int, int, int64_t>;

        /** What the half a feel was learned from teaches, or why it teaches nothing. */
        struct LearnedHalf
        {
            std::vector<learn::NoteFeel> feel;
            std::string grid;
            std::map<int, double> meanOffsetMs; // each drum's, from its sixteenths
            juce::String problem;
        };

        double sixteenthTicks (const learn::TempoMap& map)
        {
            return map.ticksPerBeat() / 4.0;
        }

        // With 480 ticks to the beat the step is 120, so tick 290 (2.42 steps) goes to 240. A tick
        // halfway between two lines goes to the later one, as std::round takes halves away from
        // zero: 300 becomes 360.
        double nearestSixteenth (double tick, const learn::TempoMap& map)
        {
            const auto step = sixteenthTicks (map);
            return std::round (tick / step) * step;
        }

        LearnedHalf learnFrom (const learn::MidiTake& half, const juce::String& grid)
        {
            LearnedHalf learned;
            learn::MeasurementRequest request;
            request.takes = { half };
            request.grid = grid.toStdString();
            std::string error;
            const auto measured = learn::measureTakes (request, error);

            if (! measured.has_value())
            {
                learned.problem = "the first half: " + error;
                return learned;
            }

            const auto summary = learn::summarise (*measured, learn::defaultMinimumHits, {},
                                                   learn::LearnSummary::OtherNotes::defaults);

            if (summary.feel.learned.empty())
            {
                learned.problem = "the first half: " + learn::nothingToLearnFrom (learn::defaultMinimumHits);
                return learned;
            }

            learned.feel = summary.feel.learned;
            learned.grid = measured->takes.front().grid;

            const learn::TempoMap map (half, {});
            std::map<int, std::pair<double, int>> sums;

            for (const auto& noteOn : half.noteOns)
            {
                auto& [sum, count] = sums[noteOn.note];
                sum += (map.secondsAtTick (noteOn.tick) - map.secondsAtTick (nearestSixteenth (noteOn.tick, map)))
                    * 1000.0;
                ++count;
            }

            for (const auto& [note, sum] : sums)
                learned.meanOffsetMs[note] = sum.first / sum.second;

            return learned;
        }

        /** The judged half as a producer would program it: its drums' notes alone, each note-on on
            its nearest sixteenth with its note-off moved as far; tempo and meter as the take has them. */
        juce::MidiFile programmedPart (const juce::MidiFile& take, const learn::MidiTake& timing,
                                       const std::set<int>& channels, int firstBar,
                                       std::map<NoteOnKey, std::vector<PlayedHit>>& played, double sampleRate)
        {
            const learn::TempoMap map (timing, {});
            // Copying and then clearing drops the tracks but keeps the time format, so a tick
            // means the same in the new file as in the take.
            auto part = take;
            part.clear();

            for (int t = 0; t < take.getNumTracks(); ++t)
            {
                juce::MidiMessageSequence source (*take.getTrack (t)), programmed;
                source.updateMatchedPairs();

                for (const auto* holder : source)
                {
                    const auto& message = holder->message;

                    if (message.isMetaEvent())
                        programmed.addEvent (message);

                    // The bar is taken from the tick as played, not from the sixteenth it moves
                    // to. checkTake cuts the learning half by the same test, so a hit played just
                    // ahead of the dividing bar line is not used on both sides.
                    if (! message.isNoteOn() || channels.count (message.getChannel()) == 0
                        || learn::barAt (timing, message.getTimeStamp()) < firstBar)
                        continue;

                    const auto tick = message.getTimeStamp(), onLine = nearestSixteenth (tick, map);
                    programmed.addEvent (message, onLine - tick);

                    if (holder->noteOffObject != nullptr)
                        programmed.addEvent (holder->noteOffObject->message, onLine - tick);

                    // The key holds what a rendered event can tell: the sixteenth's time is
                    // rounded to a sample, so 0.5 s at 48000 Hz becomes 24000. If the renderer
                    // rounded differently, judge would find no entry. A key needs a list because
                    // two hits of equal velocity can land on one sixteenth.
                    const auto seconds = map.secondsAtTick (onLine);
                    played[{ message.getChannel(), message.getNoteNumber(), message.getVelocity(),
                             std::llround (seconds * sampleRate) }]
                        .push_back ({ map.secondsAtTick (tick), seconds });
                }

                programmed.updateMatchedPairs();
                part.addTrack (programmed);
            }

            return part;
        }

        /** Plays the programmed part through the module as it stands and compares each note-on
            that leaves with where it was played; false when one cannot be told. */
        bool judge (juce::AudioPluginInstance& module, const juce::MidiFile& part,
                    std::map<NoteOnKey, std::vector<PlayedHit>> played, const LearnedHalf& learned,
                    const HeldOutOptions& options, TakeCheck& check)
        {
            RenderOptions renderOptions;
            renderOptions.sampleRate = options.sampleRate;
            renderOptions.blockSize = options.blockSize;
            // learnedMs below compares absolute times, so a delay left in would count as error on
            // every hit: one beat at 120 BPM is 500 ms.
            renderOptions.compensateLatency = true;
            const auto result = renderThrough (module, part, renderOptions);

            if (result.eventsOut < result.eventsIn)
            {
                check.problem = "only " + juce::String (result.eventsOut) + " of " + juce::String (result.eventsIn)
                    + " events left the module";
                return false;
            }

            for (const auto& event : result.events)
            {
                const auto& message = event.message;

                if (! message.isNoteOn())
                    continue;

                auto found = played.find (
                    { message.getChannel(), message.getNoteNumber(), message.getVelocity(), event.inSample });

                if (found == played.end() || found->second.empty())
                {
                    check.problem = "a note-on left the module that the part does not hold";
                    return false;
                }

                // Taking the entry out means a played hit is compared once, which uses up the map;
                // that is why it comes in by value.
                const auto hit = found->second.back();
                found->second.pop_back();
                // Errors are placed time minus played time, so negative means too early. For a hit
                // played 10 ms after its sixteenth noShiftMs is -10, and a mean offset of 8 makes
                // meanMs -2. If the module puts it 9 ms after the sixteenth, learnedMs is -1 and
                // the learned shift is -1 - (-10) = 9 ms. A drum absent from the first half has no
                // mean and keeps noShiftMs.
                const auto noShiftMs = (hit.programmedSeconds - hit.playedSeconds) * 1000.0;
                const auto mean = learned.meanOffsetMs.find (message.getNoteNumber());
                const auto meanMs = noShiftMs + (mean != learned.meanOffsetMs.end() ? mean->second : 0.0);
                const auto learnedMs = ((double) event.writtenSample / options.sampleRate - hit.playedSeconds) * 1000.0;

                auto& errors = check.byNote[message.getNoteNumber()];
                ++errors.hits;
                errors.noShift += noShiftMs * noShiftMs;
                errors.drumMean += meanMs * meanMs;
                errors.learned += learnedMs * learnedMs;
                errors.learnedShiftMs += learnedMs - noShiftMs;
            }

            // Summed only after the last event has been matched, so a render that fails part-way
            // leaves check.errors at zero.
            for (const auto& [note, errors] : check.byNote)
                check.errors.add (errors);

            return true;
        }
    }

    TakeCheck checkTake (juce::AudioPluginInstance& module, const juce::File& file, const HeldOutOptions& options)
    {
        TakeCheck check;
        check.name = file.getFileName();
        juce::MidiFile midi;
        juce::String error;

        if (! readMidiFile (file, midi, error))
        {
            check.problem = error;
            return check;
        }

        const auto whole = takeOf (midi, file);
        learn::ChannelChoice channels;
        auto firstHalf = learn::onChannels (whole, {}, &channels);
        auto first = INT_MAX, last = INT_MIN;

        for (const auto& noteOn : firstHalf.noteOns)
        {
            first = std::min (first, learn::barAt (whole, noteOn.tick));
            last = std::max (last, learn::barAt (whole, noteOn.tick));
        }

        // The span runs from the first bar with a note to the last, silent bars between included:
        // bars 3 to 10 make 8. Without notes the two still hold their extremes, whose difference
        // would overflow an int.
        check.bars = firstHalf.noteOns.empty() ? 0 : last - first + 1;

        if (check.bars < 2)
        {
            check.problem = "fewer than 2 bars of notes, which cannot be halved";
            return check;
        }

        // For bars 3 to 10 this is 3 + 8 / 2 = 7: bars 3 to 6 teach, 7 to 10 are judged. An odd
        // count gives the judged half the extra bar.
        const auto firstJudgedBar = first + check.bars / 2;
        auto& notes = firstHalf.noteOns;
        notes.erase (std::remove_if (notes.begin(), notes.end(),
                                     [&] (const auto& noteOn)
                                     { return learn::barAt (whole, noteOn.tick) >= firstJudgedBar; }),
                     notes.end());

        const auto learned = learnFrom (firstHalf, options.grid);

        if (learned.problem.isNotEmpty())
        {
            check.problem = learned.problem;
            return check;
        }

        check.grid = learned.grid;
        check.meanOffsetMs = learned.meanOffsetMs;
        auto feel = learned.feel;

        for (auto& note : feel)
        {
            note.settings.maxMs = note.settings.minMs = 0;
            check.shapes[note.note] = note.shape;
        }

        // Replaces the state the module held before, and has to come before judge renders. The
        // wrapping is the form a hosted VST3 takes its state in.
        const auto state = wrapComponentState (makeFeelPreset (feel));
        module.setStateInformation (state.getData(), (int) state.getSize());

        std::map<NoteOnKey, std::vector<PlayedHit>> played;
        const auto part = programmedPart (midi, whole, channels.learned, firstJudgedBar, played, options.sampleRate);
        judge (module, part, std::move (played), learned, options, check);
        return check;
    }
}
