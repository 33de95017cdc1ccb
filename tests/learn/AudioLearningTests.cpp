/*
 * Renders grooves from a sampled drum kit to WAV files, learns timing from those files, and checks
 * the result against the hits and curves that went in. recordGroove keeps the list of played hits
 * beside the audio, learnFrom takes the files through reading, measuring and summarising, and
 * heardNear pairs each played hit with a heard one for the checks. The constants playedCurves, bpm
 * and startSeconds are shared by the rendering, the file settings and the expectations, so a
 * change to one moves all of them together.
 */
#include "DrumRecordings.h"
#include "ToolTest.h"
#include "learn/DrumParts.h"
#include "learn/LearnSummary.h"
#include "model/DelayModel.h"
#include "plugin/MidiTakeFile.h"

#include <gtest/gtest.h>

#include <algorithm>

using halvestra::test::breakpointCurve;
namespace drums = halvestra::test::drums;
namespace learn = halvestra::learn;

namespace
{
    // Each curve is three pairs of velocity and delay in ms: the snare is 12 ms early at velocity
    // 30, on time at 80 and 15 ms late at 120. The curves differ between drums, so that a hit
    // credited to the wrong drum pulls that drum's learned curve away from its own.
    const std::map<int, GuiParams> playedCurves { { drums::kick, breakpointCurve (60, 20, 100, 5, 127, 12) },
                                                  { drums::snare, breakpointCurve (30, -12, 80, 0, 120, 15) },
                                                  { drums::hat, breakpointCurve (0, 8, 64, -6, 100, 12) } };

    // At 120 bpm a beat lasts 0.5 s and a bar of four beats 2 s, which is the 2.0 in recordGroove.
    // A new tempo needs that factor changed too.
    constexpr double bpm = 120.0, startSeconds = 0.5;

    struct Recorded
    {
        std::vector<drums::PlayedHit> played;
        std::map<int, std::vector<float>> stems;
        double sampleRate = 0.0;
    };

    Recorded recordGroove (int bars, double bleed, std::optional<double> sampleRate = {})
    {
        const auto kit = drums::loadKit (sampleRate);
        // ASSERT macros need a function returning void, so this one records the failure and
        // carries on.
        EXPECT_FALSE (kit.empty()) << "cannot read the kit in " << drums::kitFolder().getFullPathName()
                                   << " (scripts/install-deps.sh installs hydrogen-drumkits)";
        Recorded recorded;
        recorded.sampleRate = kit.at (drums::kick).sampleRate;
        // The hits are placed at the kit's own rate, read from the kick, which is also the rate
        // the stems are later written at.
        recorded.played = drums::playGroove (playedCurves, bpm, startSeconds, bars, recorded.sampleRate, 3);
        // The length covers the lead-in, the bars and one more second for the last hits to ring
        // out: 24 bars give 0.5 + 48 + 1 = 49.5 s.
        recorded.stems = drums::renderStems (kit, recorded.played, startSeconds + bars * 2.0 + 1.0, bleed, 3.0e-4, 5);
        return recorded;
    }

    struct Learned
    {
        learn::MeasurementRequest request;
        std::vector<learn::AudioSource> recordings;
        learn::MeasuredTakes measured;
        learn::LearnSummary summary;
    };

    // Empty when reading or measuring fails. The failure is already recorded with its message by
    // then, and the caller's ASSERT_TRUE ends the test before the result is used.
    std::optional<Learned> learnFrom (const halvestra::TakeFiles& files)
    {
        Learned learned;
        juce::String error;
        // The recordings come back through the pointer, apart from the request. Their hits are
        // what heardNear searches.
        auto request = halvestra::readTakeFiles (files, error, &learned.recordings);

        if (! request.has_value())
        {
            ADD_FAILURE() << error;
            return {};
        }

        learned.request = *request;
        std::string measureError;
        auto measured = learn::measureTakes (learned.request, measureError);

        if (! measured.has_value())
        {
            ADD_FAILURE() << measureError;
            return {};
        }

        learned.measured = *measured;
        learned.summary = learn::summarise (learned.measured, learn::defaultMinimumHits, {},
                                            learn::LearnSummary::OtherNotes::defaults);
        return learned;
    }

    /** The heard hit of a note nearest a played one, within 5 ms. */
    const learn::AudioHit* heardNear (const std::vector<learn::AudioSource>& recordings, const drums::PlayedHit& played)
    {
        // Stays null when no hit qualifies. Otherwise it points into the caller's recordings,
        // which must outlive it.
        const learn::AudioHit* nearest = nullptr;

        for (const auto& recording : recordings)
            for (const auto& hit : recording.hits)
                if (hit.note == played.note && hit.heardAs == learn::HeardAs::hit
                    && std::abs (hit.seconds - played.seconds) < 0.005
                    && (nearest == nullptr
                        || std::abs (hit.seconds - played.seconds) < std::abs (nearest->seconds - played.seconds)))
                    nearest = &hit;

        return nearest;
    }

    class LearnFromRecordings : public halvestra::test::ToolTest
    {
    protected:
        /** The recording's stems as files in the test's folder, each named with its note. */
        halvestra::TakeFiles writeStems (const Recorded& recorded)
        {
            halvestra::TakeFiles files;
            files.bpm = bpm;
            files.startSeconds = startSeconds;

            for (const auto& [note, stem] : recorded.stems)
            {
                const auto file = folder.getChildFile ("stem-" + juce::String (note) + ".wav");
                EXPECT_TRUE (drums::writeWav (file, stem, recorded.sampleRate));
                // A stem lists the one note it holds and ends in false; the mixed loop lists all
                // three drums and ends in true.
                files.recordings.push_back ({ file, { note }, false });
            }

            return files;
        }
    };

    // Declared ahead of its definition because the next function calls it.
    const GuiParams* learnedSettings (const learn::LearnSummary& summary, int note);

    /** Every played hit heard (all but `missedShare` of them), within `timeMs` of where it was
        played, and on the learned curve within `curveMs` of the played one (each at the velocity it
        was heard or played at). */
    void expectEveryHitHeardOnItsCurve (const std::vector<drums::PlayedHit>& played, const Learned& learned,
                                        int curveMs, double timeMs, double missedShare)
    {
        auto missed = 0;

        for (const auto& hit : played)
        {
            const auto* heard = heardNear (learned.recordings, hit);

            // One unheard hit is no failure in itself; it counts towards the share checked after
            // the loop.
            if (heard == nullptr)
            {
                ++missed;
                continue;
            }

            EXPECT_LT (std::abs (heard->seconds - hit.seconds) * 1000.0, timeMs)
                << "note " << hit.note << " played at " << hit.seconds << " s";

            const auto* settings = learnedSettings (learned.summary, hit.note);
            // ASSERT leaves this helper alone, and the calling test goes on with its next line.
            ASSERT_NE (settings, nullptr) << "note " << hit.note << " was not learned";
            // The learned curve is read at the heard velocity, since it was learned from those,
            // and the played one at the played velocity. A snare hit played at 80 is due at 0 ms,
            // so with curveMs at 2 the learned delay may be from -2 to 2.
            EXPECT_LE (std::abs (halvestra::breakpointDelayMs (heard->velocity, *settings)
                                 - halvestra::breakpointDelayMs (hit.velocity, playedCurves.at (hit.note))),
                       curveMs)
                << "note " << hit.note << " at velocity " << hit.velocity << ", heard as " << heard->velocity;
        }

        // A share of 0.0 lets no hit go missing; 0.05 of 200 played hits allows 10.
        EXPECT_LE (missed, missedShare * (double) played.size()) << "played hits not heard";
    }

    /** Of any two hits of a drum played more than 6 velocities (a little over a decibel) apart, the harder one is heard
        no softer. */
    void expectVelocitiesInTheOrderPlayed (const std::vector<drums::PlayedHit>& played, const Learned& learned)
    {
        std::vector<std::pair<const drums::PlayedHit*, const learn::AudioHit*>> pairs;

        for (const auto& hit : played)
            if (const auto* heard = heardNear (learned.recordings, hit); heard != nullptr)
                pairs.emplace_back (&hit, heard);

        for (const auto& [a, heardA] : pairs)
        {
            for (const auto& [b, heardB] : pairs)
            {
                // The loops meet each pair in both orders and this picks the one with the softer
                // hit first. Velocities 80 and 86 are not compared, 80 and 87 are.
                if (a->note == b->note && a->velocity + 6 < b->velocity)
                {
                    ASSERT_LE (heardA->velocity, heardB->velocity)
                        << "note " << a->note << ": velocities " << a->velocity << " and " << b->velocity;
                }
            }
        }
    }

    // Null when the summary learned nothing for the note; otherwise a pointer into the summary,
    // valid as long as that is.
    const GuiParams* learnedSettings (const learn::LearnSummary& summary, int note)
    {
        for (const auto& feel : summary.feel.learned)
            if (feel.note == note)
                return &feel.settings;

        return nullptr;
    }
}

TEST_F (LearnFromRecordings, StemsTeachEachDrumsCurveWithItsVelocitiesInTheOrderPlayed)
{
    const auto recorded = recordGroove (24, 0.03);
    ASSERT_FALSE (recorded.played.empty());
    const auto files = writeStems (recorded);

    const auto learned = learnFrom (files);
    ASSERT_TRUE (learned.has_value());
    expectEveryHitHeardOnItsCurve (recorded.played, *learned, 2, 1.0, 0.0);
    expectVelocitiesInTheOrderPlayed (recorded.played, *learned);

    // The snare's and the hi-hat's strokes in the kick's microphone, and the kick's in theirs: each
    // named after the stem whose far louder hit it coincides with.
    auto bleed = 0;
    const auto& recordings = learned->recordings;

    for (const auto& recording : recordings)
    {
        for (const auto& hit : recording.hits)
        {
            if (hit.heardAs != learn::HeardAs::bleed)
                continue;

            ++bleed;
            const auto source = std::find_if (recordings.begin(), recordings.end(),
                                              [&hit] (const auto& other) { return other.name == hit.bleedOf; });
            // Must come before source is dereferenced, as find_if returns end() for an unknown
            // name.
            ASSERT_NE (source, recordings.end()) << hit.bleedOf;
            EXPECT_NE (source->name, recording.name);
            // The source needs a hit within 30 ms that is more than 19.9 dB louder: bleed at -50
            // dB calls for one above -30.1 dB.
            EXPECT_TRUE (std::any_of (source->hits.begin(), source->hits.end(),
                                      [&hit] (const learn::AudioHit& louder) {
                                          return std::abs (louder.seconds - hit.seconds) <= 0.03
                                              && louder.levelDb > hit.levelDb + 19.9;
                                      }))
                << recording.name << " at " << hit.seconds << " s";
        }
    }

    // Without any bleed the checks above would pass untested.
    EXPECT_GT (bleed, 20);
}

TEST_F (LearnFromRecordings, AMixedLoopTellsItsDrumsApartAndTeachesTheirCurves)
{
    const auto recorded = recordGroove (24, 0.0);
    ASSERT_FALSE (recorded.played.empty());
    const auto file = folder.getChildFile ("loop.wav");
    EXPECT_TRUE (drums::writeWav (file, drums::mixdown (recorded.stems), recorded.sampleRate));

    halvestra::TakeFiles files;
    files.bpm = bpm;
    files.startSeconds = startSeconds;
    files.recordings.push_back ({ file, { drums::kick, drums::snare, drums::hat }, true });

    const auto learned = learnFrom (files);
    ASSERT_TRUE (learned.has_value());

    // Of the hits heard, those on a played hit of their own drum.
    auto heard = 0, right = 0;

    for (const auto& hit : learned->recordings.front().hits)
    {
        if (hit.heardAs != learn::HeardAs::hit)
            continue;

        ++heard;
        // Adds 1 when the same drum was played within 5 ms of the heard hit, the window heardNear
        // uses.
        right += std::any_of (recorded.played.begin(), recorded.played.end(),
                              [&hit] (const drums::PlayedHit& played)
                              { return played.note == hit.note && std::abs (played.seconds - hit.seconds) < 0.005; })
            ? 1
            : 0;
    }

    // The two shares catch different errors: the first invented or misnamed hits, the second
    // missed ones. With 100 heard, 95 right and 120 played, the first holds but the second fails,
    // as it asks for 114.
    EXPECT_GE (right, 0.95 * (double) heard);
    EXPECT_GE (right, 0.95 * (double) recorded.played.size());
    // Looser than for stems: 3 ms on the curve, 5 ms in time, and one hit in twenty may be missed.
    expectEveryHitHeardOnItsCurve (recorded.played, *learned, 3, 5.0, 0.05);
}

TEST_F (LearnFromRecordings, StemsAndALoopAtAnyUsualSampleRateTeachTheCurves)
{
    // The hi-hat's part stands above 7 kHz where the rate allows, and at the top of the recording
    // below. Under 12 kHz a recording keeps little of what tells a hi-hat from a snare, so that a
    // loop there is heard less surely, and a stem's faintest hit may go unheard.
    struct Case
    {
        double rate;
        double stemsMissed; // the share of hits a stem may miss
        int loopCurveMs;
        double loopMissed;
    };
    // The loop's limits widen as the rate falls: at 8000 Hz the curve may be 15 ms off and 30 % of
    // the hits missed, from 22050 Hz up 5 ms and 10 %.
    const Case cases[] = {
        { 8000.0, 0.03, 15, 0.3 }, { 11025.0, 0.03, 6, 0.1 }, { 22050.0, 0.0, 5, 0.1 },
        { 44100.0, 0.0, 5, 0.1 },  { 96000.0, 0.0, 5, 0.1 },  { 192000.0, 0.0, 5, 0.1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.rate);
        const auto recorded = recordGroove (6, 0.03, c.rate);
        ASSERT_FALSE (recorded.played.empty());
        auto files = writeStems (recorded);

        for (const auto part : { learn::DrumPart::low, learn::DrumPart::middle, learn::DrumPart::high })
        {
            // Splitting the hi-hat's stem into parts must give finite samples at each rate,
            // checked directly because a NaN or infinity would be hard to trace from a wrong
            // curve.
            const auto heard = learn::partOf (recorded.stems.at (drums::hat), c.rate, part);
            EXPECT_TRUE (std::all_of (heard.begin(), heard.end(), [] (float s) { return std::isfinite (s); }))
                << learn::nameOf (part);
        }

        const auto stems = learnFrom (files);
        ASSERT_TRUE (stems.has_value());
        expectEveryHitHeardOnItsCurve (recorded.played, *stems, 2, 1.0, c.stemsMissed);

        const auto loop = folder.getChildFile ("loop.wav");
        EXPECT_TRUE (drums::writeWav (loop, drums::mixdown (recorded.stems), c.rate));
        // Replaces the stems but keeps the tempo and start time set by writeStems.
        files.recordings = { { loop, { drums::kick, drums::snare, drums::hat }, true } };
        const auto mixed = learnFrom (files);
        ASSERT_TRUE (mixed.has_value());
        // Adds to the rate's trace, so that a failure from here on is told apart from one in the
        // stems.
        SCOPED_TRACE ("the loop");
        expectEveryHitHeardOnItsCurve (recorded.played, *mixed, c.loopCurveMs, 5.0, c.loopMissed);
    }
}
