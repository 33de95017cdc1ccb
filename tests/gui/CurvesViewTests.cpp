// The curves view: each row draws its note's offset against velocity as the plug-in computes it,
// follows the host, and the view is kept while the plug-in lives.

#include "EditorTestSupport.h"
#include "TestSupport.h"
#include "model/DelayModel.h"

#include <gtest/gtest.h>

using namespace halvestra::test;

namespace
{
    /** The middle of the curve's stroke in a column of a row's curve: the rows whose pixels have the
        curve's colour, or nothing. */
    std::optional<float> curveYAt (NoteCurve& curve, int x)
    {
        // At scale 1 a pixel of the image is a pixel of the component, so x and y here compare
        // directly with xForVelocity and yForMs.
        const auto image = curve.createComponentSnapshot (curve.getLocalBounds(), true, 1.0f);
        auto sum = 0.0f, count = 0.0f;

        for (int y = 0; y < image.getHeight(); ++y)
        {
            const auto pixel = image.getPixelAt (x, y);
            const auto wanted = NoteCurve::curveColour;
            // The stroke's edges blend into the background, so each channel may differ by up to 39
            // from the pure colour.
            const auto near = std::abs (pixel.getRed() - wanted.getRed()) < 40
                && std::abs (pixel.getGreen() - wanted.getGreen()) < 40
                && std::abs (pixel.getBlue() - wanted.getBlue()) < 40;

            if (near)
            {
                // The mean of the matching rows is the stroke's middle: rows 20, 21 and 22 give
                // 21.
                sum += (float) y;
                ++count;
            }
        }

        return count > 0.0f ? std::optional<float> (sum / count) : std::nullopt;
    }

    /** Velocities spread over the scale where the model's offset is the same as at both
        neighbours, so that the stroke runs level through their column: at a step the stroke
        rises between two velocities and a column shows the slope, not the value. */
    std::vector<int> levelVelocities (const GuiParams& settings)
    {
        // Clamping lets the ends of the scale count as level: at velocity 1 the lower neighbour is
        // velocity 1 itself, so the upper one decides.
        const auto centre = [&settings] (int v)
        { return halvestra::offsetAtVelocity (juce::jlimit (1, 127, v), settings).centreMs; };
        std::vector<int> level;

        for (int v = 1; v <= 127; ++v)
            if (juce::approximatelyEqual (centre (v - 1), centre (v))
                && juce::approximatelyEqual (centre (v + 1), centre (v)))
                level.push_back (v);

        std::vector<int> spread;

        // Nine picks spread evenly from the first level velocity to the last: with 81 of them the
        // indices are 0, 10, 20 and so on to 80. With fewer than nine some repeat, and with none
        // the result stays empty, which the caller's size check catches.
        for (size_t i = 0; i < 9 && ! level.empty(); ++i)
            spread.push_back (level[i * (level.size() - 1) / 8]);

        return spread;
    }

    /** Checks the drawn curve of a row against the delay model at a few velocities. */
    void expectCurveFollowsTheModel (NoteCurve& curve, const GuiParams& settings, const juce::String& what)
    {
        const auto velocities = levelVelocities (settings);
        ASSERT_GE (velocities.size(), 9u) << what;

        for (const auto velocity : velocities)
        {
            // The column must be a whole pixel inside the image, so the position is rounded and
            // held between 0 and the width less one.
            const auto x = juce::jlimit (0, curve.getWidth() - 1, juce::roundToInt (curve.xForVelocity (velocity)));
            // The velocity is read back from the rounded column, because that is what the pixels
            // there stand for; it may not be the one the loop started from.
            const auto expectedY = curve.yForMs (
                halvestra::offsetAtVelocity (curve.velocityAt ((float) x), settings).centreMs);
            const auto drawnY = curveYAt (curve, x);
            // An empty optional must not be dereferenced below, so a column without the curve's
            // colour ends this helper here. The calling test goes on.
            ASSERT_TRUE (drawnY.has_value()) << what << " at velocity " << velocity;
            EXPECT_NEAR (*drawnY, expectedY, 1.0f) << what << " at velocity " << velocity;
        }
    }

    struct CurvesView : public ::testing::Test
    {
        // Declared before the editor so that it is destroyed after it: the editor is built on a
        // reference to this processor.
        HalvestraAudioProcessor processor;
        std::unique_ptr<HalvestraAudioProcessorEditor> editor = std::make_unique<HalvestraAudioProcessorEditor> (
            processor);

        void SetUp() override
        {
            editor->addToDesktop (0);
            editor->setVisible (true);
        }

        /** Waits for the editor's refresh, which nothing but its own timer starts, to show settings
            in a curve (a refresh is a twentieth of a second; sanitizer builds take longer). */
        void untilTheCurveShows (NoteCurve& curve, const GuiParams& settings)
        {
            // The wait may also end by running out of time, so the comparison after it tells the
            // two apart and prints both settings.
            pumpMessagesUntil ([&] { return curve.getSettings() == settings; }, 5000);
            ASSERT_EQ (curve.getSettings(), settings) << "no refresh showed the host's change";
        }

        // Searches the page on show, so the note must be on it. The result is a reference and
        // cannot be null, hence the exception, which GoogleTest reports as a failure of the test.
        NoteCurve& curveOfNote (int note)
        {
            for (auto* row : editor->getNoteEditors())
                if (row->getNoteNumber() == note)
                    return row->getCurve();

            throw std::runtime_error ("no row for that note");
        }
    };
}

TEST_F (CurvesView, EachRowDrawsWhatTheDelayModelComputesOnOneScaleForThePage)
{
    EXPECT_FALSE (editor->showsCurves()) << "the numbers are the default";
    EXPECT_EQ (editor->getCurvesToggle().getButtonText(), "curves");

    struct Case
    {
        const char* what;
        int note;
        GuiParams settings;
        bool c1Mode;
    };
    // The first case's curve with nothing but the gain changed, so that a difference between the
    // two cases comes from the gain.
    auto withGain = breakpointCurve (30, -12, 80, 0, 120, 15, 6);
    withGain.delayGain = 300;
    const Case cases[] = {
        { "a plain curve", 38, breakpointCurve (30, -12, 80, 0, 120, 15, 6), false },
        { "a gain of 300 %", 40, withGain, false },
        { "C1 mode: note 36's curve in every row", 36, breakpointCurve (20, 10, 64, -8, 127, 4), true },
    };

    editor->showCurves (true);

    for (const auto& c : cases)
    {
        setNoteParameters (processor, c.note, c.settings);
        setParameter (processor, halvestra::c1ModeChoiceId,
                      c.c1Mode ? halvestra::choiceIndexOn : halvestra::choiceIndexDefault);
        // In C1 mode the wait is on note 47, the top row of the opening page: once it shows note
        // 36's settings, the mode has reached a row other than note 36's own.
        untilTheCurveShows (curveOfNote (c.c1Mode ? 47 : c.note), c.settings);

        // The widest offset, early or late, over velocities 1 to 127 and all rows on the page, as
        // they share one scale. In C1 mode the case's settings stand in for each row's own.
        auto largest = 0.0;

        for (int velocity = 1; velocity < 128; ++velocity)
            for (auto* row : editor->getNoteEditors())
            {
                const auto settings = c.c1Mode ? c.settings : row->readSettings();
                const auto offset = halvestra::offsetAtVelocity (velocity, settings);
                largest = std::max ({ largest, std::abs (offset.earliestMs), std::abs (offset.latestMs) });
            }

        // The span must be exactly what spanFor makes of the widest offset, and must not be
        // smaller than that offset, or a curve would leave its row.
        EXPECT_EQ (editor->getCurveSpanMs(), NoteCurve::spanFor (largest)) << c.what;
        EXPECT_GE (editor->getCurveSpanMs(), largest) << c.what;

        for (auto* row : editor->getNoteEditors())
        {
            ASSERT_TRUE (row->showsCurve());
            EXPECT_FALSE (row->getField (HV).isVisible());

            if (c.c1Mode || row->getNoteNumber() == c.note)
                expectCurveFollowsTheModel (row->getCurve(), c.settings,
                                            juce::String (c.what) + ", note " + juce::String (row->getNoteNumber()));
        }

        // Back to the defaults, or this note's curve would still count towards the widest offset
        // of the next case.
        setNoteParameters (processor, c.note, GuiParams {});
    }
}

TEST_F (CurvesView, FollowsTheHostWithinARefreshAndShowsWhatThePointerHovers)
{
    editor->showCurves (true);
    auto& curve = curveOfNote (38);
    // All three breakpoints lie at 20 ms, and the last argument, 4, gives the range the hover text
    // shows: 20 - 4 = 16 to 20 + 4 = 24.
    const auto late = breakpointCurve (0, 20, 100, 20, 127, 20, 4);
    setNoteParameters (processor, 38, late);
    untilTheCurveShows (curve, late);
    expectCurveFollowsTheModel (curve, late, "after the host set note 38");

    const auto x = curve.xForVelocity (96);
    // The event is built by hand and passed straight to the curve, so the test does not depend on
    // where the real pointer is.
    curve.mouseMove (juce::MouseEvent (
        juce::Desktop::getInstance().getMainMouseSource(), { x, 10.0f }, juce::ModifierKeys(), 0.0f, 0.0f, 0.0f, 0.0f,
        0.0f, &curve, &curve, juce::Time::getCurrentTime(), { x, 10.0f }, juce::Time::getCurrentTime(), 0, false));
    EXPECT_EQ (curve.getHoverText(), "velocity 96: +20 ms (+16 to +24)");

    setParameter (processor, halvestra::velocityScaleChoiceId, halvestra::choiceIndexOn);
    // Velocity 96 becomes 96 * 100 / 127 = 75.6, shown as 76. No second mouse event is sent, so
    // the refresh itself has to renew the text.
    pumpMessagesUntil ([&curve] { return curve.getHoverText().startsWith ("velocity 76"); }, 5000);
    EXPECT_EQ (curve.getHoverText(), "velocity 76: +20 ms (+16 to +24)") << "velocities in the scale shown";
}

TEST_F (CurvesView, TheViewIsKeptWhenTheEditorReopensAndNumbersStayAsTheyWere)
{
    // The opening page starts at note 36, so row 2 is note 38. This reference must not be used
    // once the editor is reset below.
    auto& row = *editor->getNoteEditors()[2];
    EXPECT_EQ (row.getNoteLabel().getTooltip(), "Acoustic Snare");
    EXPECT_EQ (editor->getNoteEditors()[0]->getNoteLabel().getTooltip(), "Bass Drum 1");

    // The state is set silently and the handler then called by hand, so that it runs once, as for
    // one click.
    editor->getCurvesToggle().setToggleState (true, juce::dontSendNotification);
    editor->getCurvesToggle().onClick();
    EXPECT_TRUE (row.showsCurve());

    // The old editor goes first: assigning the new one directly would build it while the old one
    // still existed. What survives between the two can come from the processor alone.
    editor.reset();
    editor = std::make_unique<HalvestraAudioProcessorEditor> (processor);
    EXPECT_TRUE (editor->showsCurves());
    EXPECT_TRUE (editor->getNoteEditors()[5]->showsCurve());

    editor->octaveUpButtonClicked();
    EXPECT_TRUE (editor->getNoteEditors()[5]->showsCurve()) << "paging keeps the view";

    // Switching back must be kept just as switching on was, so the editor is closed and reopened a
    // second time.
    editor->showCurves (false);
    editor.reset();
    editor = std::make_unique<HalvestraAudioProcessorEditor> (processor);
    EXPECT_FALSE (editor->showsCurves());

    for (int field = 0; field < NoteEditorComponent::numFields; ++field)
        EXPECT_TRUE (editor->getNoteEditors()[0]->getField (field).isVisible());

    EXPECT_FALSE (editor->getNoteEditors()[0]->getCurve().isVisible());
}
