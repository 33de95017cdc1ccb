// Learning's hearing of recordings made from real multi-layer kits: stems with bleed between them
// and a mixed loop, of a part with ghost notes, flams, drags and two drums struck together.

#include "LayeredKits.h"
#include "learn/AudioSource.h"
#include "learn/LoopDrums.h"

#include <gtest/gtest.h>

#include <functional>
#include <iostream>

namespace kits = halvestra::test::kits;
namespace learn = halvestra::learn;

namespace
{
    // At 100 BPM a bar of four beats lasts 240 / 100 = 2.4 s, from which takeOf() works out how
    // long a recording must be.
    constexpr double bpm = 100.0, startSeconds = 0.5, bleedDb = -26.0, noiseDb = -70.0;

    /** A heard hit is its stroke's when it lies this close to the stroke's attack. */
    constexpr double matchMs = 5.0;

    struct KitCase
    {
        const char* folder;
        std::map<int, juce::String> instruments;
    };

    // Each kit has just one hi-hat, a pedal hat in the first and a closed one in the second, so
    // the code below asks the loaded kit which of the two notes to play.
    const KitCase kitCases[] {
        { "ForzeeStereo", { { kits::kick, "Kick" }, { kits::snare, "Snare (" }, { kits::pedalHat, "Hi-Hat Pedal" } } },
        { "Millo_MultiLayered2",
          { { kits::kick, "Kick" }, { kits::snare, "Snare Rock" }, { kits::closedHat, "Closed HH" } } },
    };

    constexpr int takeBars[] { 1, 2, 4, 16 };

    /** One take of a kit, as recorded and as heard: made once, shared by the tests. */
    struct Take
    {
        std::vector<kits::Stroke> strokes;
        kits::Session session;
        std::vector<int> notes; // low to high
        // By note, the level of the loudest stroke in this part, not of the loudest layer in the
        // kit.
        std::map<int, double> loudestDb;
        // In the order of `notes`, so stems[i] is the recording of notes[i]. Stays empty when the
        // hearing fails.
        std::vector<learn::AudioSource> stems;
        std::optional<learn::AudioSource> loop;
        // Handed to hearStems() and then to loopOf(), and read only in the messages of assertions
        // that fail.
        std::string error;
    };

    // Loads each kit once and returns null when it can't be loaded. The pointer stays valid for
    // the whole run, since the map is static and a std::map doesn't move its elements when others
    // are added.
    const kits::Kit* kitOf (const KitCase& kitCase)
    {
        static std::map<std::string, std::optional<kits::Kit>> loaded;
        // A new entry starts as an empty optional and stays so if loading fails, so a missing kit
        // is looked for once and not again for every test.
        auto [it, isNew] = loaded.try_emplace (kitCase.folder);

        if (isNew)
            it->second = kits::loadKit (kitCase.folder, kitCase.instruments);

        return it->second.has_value() ? &*it->second : nullptr;
    }

    /** The level of a stroke's own sound: its layer's peak in its first 30 ms, at its velocity. */
    double levelOf (const kits::Kit& kit, const kits::Stroke& stroke)
    {
        // The window opens at the layer's attack, not at its first sample. Velocity then scales
        // the peak in proportion: 64 of 127 lowers it by about 6 dB.
        const auto& layer = kit.drums.at (stroke.note).layerFor (stroke.velocity);
        const auto seconds = (double) layer.attack / kit.sampleRate;
        return kits::peakDb (layer.samples, kit.sampleRate, seconds, seconds + 0.03)
            + juce::Decibels::gainToDecibels (stroke.velocity / 127.0);
    }

    /** Whether a stroke lies no more than 30 dB below its drum's loudest (`loudestDb`) and 6 dB
        above the leak of the other drums (`leaked`) around it. */
    bool standsAboveTheLeak (const kits::Kit& kit, const kits::Stroke& stroke, double loudestDb,
                             const std::vector<float>& leaked)
    {
        // With a loudest stroke at -6 dB, one at -30 dB passes the first test (the limit is -36
        // dB), and passes the second only if the leak within 30 ms either side of its attack peaks
        // at -36 dB or less.
        const auto level = levelOf (kit, stroke);
        return level >= loudestDb - 30.0
            && level
            >= kits::peakDb (leaked, kit.sampleRate, stroke.attackSeconds - 0.03, stroke.attackSeconds + 0.03) + 6.0;
    }

    // Makes a take on the first call for a kit and length, and returns the same one afterwards.
    // The kit must have loaded, as kitOf() is dereferenced unchecked; the fixture's SetUp() sees
    // to that. A failed hearing is kept too, as empty stems or an empty loop, so callers must
    // check before they index.
    const Take& takeOf (const KitCase& kitCase, int bars)
    {
        static std::map<std::pair<std::string, int>, Take> takes;
        auto [it, isNew] = takes.try_emplace ({ kitCase.folder, bars });
        auto& take = it->second;

        if (! isNew)
            return take;

        const auto& kit = *kitOf (kitCase);
        const auto hat = kit.drums.count (kits::pedalHat) != 0 ? kits::pedalHat : kits::closedHat;
        take.notes = { kits::kick, kits::snare, hat };
        // The seeds depend only on the number of bars, 29 here and 4 below for four bars, so a
        // take is asked for with the same seeds in every run.
        take.strokes = kits::playPart (kit, hat, bars, bpm, startSeconds, (unsigned) bars * 7u + 1u);
        // Four bars make 0.5 + 4 * 2.4 + 1.0 = 11.1 s; the last second leaves room for the final
        // strokes to ring.
        take.session = kits::record (kit, take.strokes, startSeconds + bars * 240.0 / bpm + 1.0, bleedDb, noiseDb,
                                     (unsigned) bars);

        // The -200 dB stands in for a note not met before, as a new map entry would read 0 dB and
        // hide every quieter stroke. The right side of an assignment is evaluated first, so
        // count() looks before the subscript on the left adds the entry.
        for (const auto& stroke : take.strokes)
            take.loudestDb[stroke.note] = std::max (
                take.loudestDb.count (stroke.note) != 0 ? take.loudestDb[stroke.note] : -200.0, levelOf (kit, stroke));

        std::vector<learn::AudioSignal> signals;

        // Signals go in the order of `notes`, which the tests rely on when they match stems to
        // notes by index.
        for (const auto note : take.notes)
            signals.push_back ({ take.session.stems.at (note), kit.sampleRate, std::to_string (note) + ".wav", {} });

        if (auto heard = learn::hearStems (signals, take.notes, take.error); heard.has_value())
            take.stems = std::move (*heard);

        take.loop = learn::loopOf ({ take.session.loop, kit.sampleRate, "loop.wav", {} }, take.notes, take.error);
        return take;
    }

    /** Of one drum's strokes, how many were heard as its hits and how well. */
    struct Figures
    {
        // `strokes` is every stroke of the drum, `counted` those the caller's test accepts,
        // `found` the counted ones paired with a hit, and `within1Ms` those of them at most 1 ms
        // off. `phantoms` are hits paired with no stroke, counted or not.
        int strokes = 0, counted = 0, found = 0, within1Ms = 0, phantoms = 0;

        // With nothing to divide by, the shares take the value that passes: a drum with no counted
        // stroke has a found share of 1, not 0.
        double foundShare() const { return counted > 0 ? (double) found / counted : 1.0; }
        double timedShare() const { return found > 0 ? (double) within1Ms / found : 1.0; }
        double phantomShare() const { return strokes > 0 ? (double) phantoms / strokes : 0.0; }
    };

    /** Each counted stroke of `note` paired with the nearest of the heard hits of the note not yet
        paired, within matchMs, nearest pairs first. */
    Figures figuresOf (const std::vector<kits::Stroke>& strokes, const std::vector<learn::AudioHit>& heard, int note,
                       const std::function<bool (const kits::Stroke&)>& counts)
    {
        // These point into the caller's vectors, so they hold only during this call.
        std::vector<const kits::Stroke*> mine;
        std::vector<const learn::AudioHit*> hits;

        for (const auto& stroke : strokes)
            if (stroke.note == note)
                mine.push_back (&stroke);

        // Whatever was heard as something other than a hit is passed over, and so is neither found
        // nor a phantom.
        for (const auto& hit : heard)
            if (hit.note == note && hit.heardAs == learn::HeardAs::hit)
                hits.push_back (&hit);

        std::vector<std::tuple<double, size_t, size_t>> pairs;

        for (size_t s = 0; s < mine.size(); ++s)
            for (size_t h = 0; h < hits.size(); ++h)
                if (const auto ms = std::abs (hits[h]->seconds - mine[s]->attackSeconds) * 1000.0; ms <= matchMs)
                    pairs.emplace_back (ms, s, h);

        // Sorted by distance first, then by stroke and hit index, so ties always fall the same
        // way. With strokes at 1.000 s and 1.004 s and one hit at 1.003 s, the 1 ms pair comes
        // before the 3 ms one: the hit goes to the second stroke and the first stays unfound.
        std::sort (pairs.begin(), pairs.end());
        std::vector<bool> strokePaired (mine.size()), hitPaired (hits.size());
        Figures figures;
        figures.strokes = (int) mine.size();

        for (const auto& [ms, s, h] : pairs)
        {
            if (strokePaired[s] || hitPaired[h])
                continue;

            // Both are used up before `counts` is asked: a hit on a stroke too soft to count adds
            // nothing to `found`, yet must not end up as a phantom.
            strokePaired[s] = hitPaired[h] = true;

            if (counts (*mine[s]))
            {
                ++figures.found;
                figures.within1Ms += ms <= 1.0 ? 1 : 0;
            }
        }

        for (const auto* stroke : mine)
            figures.counted += counts (*stroke) ? 1 : 0;

        // Hits still unpaired include a second hit heard on one stroke, since a stroke takes only
        // one.
        figures.phantoms = (int) std::count (hitPaired.begin(), hitPaired.end(), false);

        return figures;
    }

    void print (const char* what, const KitCase& kitCase, int bars, int note, const Figures& f)
    {
        std::cout << what << " " << kitCase.folder << " " << bars << " bars, note " << note << ": " << f.found << " of "
                  << f.counted << " found (" << f.strokes << " played), " << f.within1Ms << " within 1 ms, "
                  << f.phantoms << " phantom\n";
    }

    // Skips a test as a whole when either kit is missing, so the test bodies can dereference
    // kitOf() without a check.
    class RecordedKits : public testing::Test
    {
    protected:
        void SetUp() override
        {
            for (const auto& kitCase : kitCases)
                if (kitOf (kitCase) == nullptr)
                    GTEST_SKIP() << "the kit " << kitCase.folder << " is not installed (scripts/install-deps.sh "
                                 << "installs hydrogen-drumkits)";
        }
    };
}

TEST_F (RecordedKits, StemsHearNearlyEveryStrokeThatStandsAboveTheLeakTimedOnItsOwnAttack)
{
    for (const auto& kitCase : kitCases)
    {
        const auto& kit = *kitOf (kitCase);

        for (const auto bars : takeBars)
        {
            SCOPED_TRACE (std::string (kitCase.folder) + ", " + std::to_string (bars) + " bars");
            const auto& take = takeOf (kitCase, bars);
            // Must stop the test here, since stems[i] is read below for every note.
            ASSERT_EQ (take.stems.size(), take.notes.size()) << take.error;

            for (size_t i = 0; i < take.notes.size(); ++i)
            {
                const auto note = take.notes[i];
                const auto& leaked = take.session.leaked.at (note);

                const auto standsOut = [&] (const kits::Stroke& stroke)
                { return standsAboveTheLeak (kit, stroke, take.loudestDb.at (note), leaked); };
                const auto figures = figuresOf (take.strokes, take.stems[i].hits, note, standsOut);
                print ("stems", kitCase, bars, note, figures);
                SCOPED_TRACE (note);
                EXPECT_GE (figures.foundShare(), 0.9);
                EXPECT_GE (figures.timedShare(), 0.8);
                // The allowance grows with the part, by whole tens of strokes: 45 strokes allow 2
                // + 4 = 6 phantoms, and fewer than ten allow 2.
                EXPECT_LE (figures.phantoms, 2 + figures.strokes / 10);
            }
        }
    }
}

TEST_F (RecordedKits, ALoopOfFourBarsOrMoreHearsItsHiHat)
{
    for (const auto& kitCase : kitCases)
    {
        for (const auto bars : takeBars)
        {
            SCOPED_TRACE (std::string (kitCase.folder) + ", " + std::to_string (bars) + " bars");
            const auto& take = takeOf (kitCase, bars);
            // A bar or two has too few onsets where each drum is heard clearly to learn its sound from.
            if (bars < 4)
                continue;

            ASSERT_TRUE (take.loop.has_value()) << take.error;

            for (const auto note : take.notes)
            {
                // Every stroke counts here, however soft or covered by other drums, so `counted`
                // equals `strokes`.
                const auto figures = figuresOf (take.strokes, take.loop->hits, note,
                                                [] (const kits::Stroke&) { return true; });
                print ("loop", kitCase, bars, note, figures);

                // The hi-hat, alone above 7 kHz, is heard surely; the kick and the snare not yet.
                if (note != kits::kick && note != kits::snare)
                {
                    SCOPED_TRACE (note);
                    EXPECT_GE (figures.foundShare(), 0.95);
                }
            }
        }
    }
}

TEST_F (RecordedKits, ASoftStrokeStruckTogetherWithALoudOneOfAnotherDrumStaysAHit)
{
    // Soft kicks under loud hi-hats, with loud strokes of each drum alone between them, from which
    // what each microphone takes of the others is measured.
    for (const auto& kitCase : kitCases)
    {
        SCOPED_TRACE (kitCase.folder);
        const auto& kit = *kitOf (kitCase);
        const auto hat = kit.drums.count (kits::pedalHat) != 0 ? kits::pedalHat : kits::closedHat;
        std::vector<kits::Stroke> strokes;

        // Starts are rounded to a whole sample, and the attack is added from the layer this
        // velocity picks, so the expected time is that of the sound's own attack and not of the
        // start of its sample.
        const auto play = [&] (int note, int velocity, double seconds)
        {
            const auto start = std::round (seconds * kit.sampleRate) / kit.sampleRate;
            const auto attack = (double) kit.drums.at (note).layerFor (velocity).attack / kit.sampleRate;
            strokes.push_back ({ note, velocity, start, start + attack });
        };

        // The beats are 0.6 s apart, as at 100 BPM. The soft kicks have velocities 30 to 34 and
        // start 0, 1 or 2 ms after the hi-hat; the loud strokes follow at steps of 150 ms, clear
        // of each other.
        for (int beat = 0; beat < 16; ++beat)
        {
            const auto onBeat = startSeconds + beat * 0.6;
            play (hat, 120, onBeat);
            play (kits::kick, 30 + beat % 5, onBeat + 0.001 * (beat % 3));
            play (hat, 110, onBeat + 0.3);
            play (kits::kick, 115, onBeat + 0.15);
            play (kits::snare, 115, onBeat + 0.45);
        }

        // The strokes were added out of order, the hi-hat at 0.3 s before the kick at 0.15 s. A
        // stable sort keeps the hi-hat ahead of a kick that starts on the same sample.
        std::stable_sort (strokes.begin(), strokes.end(),
                          [] (const kits::Stroke& a, const kits::Stroke& b)
                          { return a.startSeconds < b.startSeconds; });
        const auto session = kits::record (kit, strokes, startSeconds + 16 * 0.6 + 1.0, bleedDb, noiseDb, 3);
        const std::vector<int> notes { kits::kick, kits::snare, hat };
        std::vector<learn::AudioSignal> signals;

        for (const auto note : notes)
            signals.push_back ({ session.stems.at (note), kit.sampleRate, std::to_string (note) + ".wav", {} });

        std::string error;
        const auto stems = learn::hearStems (signals, notes, error);
        ASSERT_TRUE (stems.has_value()) << error;

        const auto& leaked = session.leaked.at (kits::kick);
        // The loudest kick played has velocity 115. The two times are left at zero because
        // levelOf() doesn't read them.
        const auto loudest = levelOf (kit, { kits::kick, 115, 0.0, 0.0 });
        // The front stem is the kick's, as `notes` begins with it. Velocities below 40 pick out
        // the soft kicks, yet the loud ones are still paired and so take their own hits.
        const auto figures = figuresOf (strokes, stems->front().hits, kits::kick,
                                        [&] (const kits::Stroke& stroke) {
                                            return stroke.velocity < 40
                                                && standsAboveTheLeak (kit, stroke, loudest, leaked);
                                        });
        print ("soft under loud", kitCase, 16, kits::kick, figures);
        // At least 12 of the 16 soft kicks must stand above the leak; without this the next line
        // would also pass with none counted, as 0 equals 0.
        EXPECT_GE (figures.counted, 12);
        EXPECT_EQ (figures.found, figures.counted);
    }
}
