/*
 * Renders learned feels into one image, a panel for each learned note in a grid at most three
 * columns wide. drawFeelPlot first derives a single offset span from the notes and hits, then
 * gives each panel its bounds. drawPanel cuts those into titles, label strips and a plot area, and
 * builds a PanelScale from what remains. Curves, dots and labels are placed through that scale,
 * which is what keeps them aligned.
 */
#include "FeelPlot.h"
#include "Fonts.h"
#include "LearnReport.h"
#include "model/DelayModel.h"

#include <cmath>

namespace halvestra::editor
{
    using learn::FeelShape;
    using learn::Hit;
    using learn::LeftOut;
    using learn::NoteFeel;

    namespace
    {
        // In pixels, apart from the column limit. With the label sizes below, a panel's plot area
        // is 380 - 74 = 306 wide and 260 - 36 - 30 = 194 high.
        constexpr int panelWidth = 380, panelHeight = 260, margin = 14, columnsAtMost = 3;
        constexpr int titleHeight = 36, offsetLabelWidth = 74, velocityLabelHeight = 30;
        constexpr float dotRadius = 2.5f;

        const auto background = juce::Colours::darkgrey;
        const auto plotArea = juce::Colour (0xff4c4c4c);
        const auto text = juce::Colours::whitesmoke;
        const auto curveColour = juce::Colour (0xffffb347);

        /** How far above and below zero every panel reaches: every hit and every band, in steps of 10 ms. */
        double sharedOffsetSpan (const std::vector<NoteFeel>& learned, const std::vector<Hit>& hits)
        {
            // Stays zero when nothing was learned, and the span then falls back to its minimum of
            // 10 ms.
            auto largest = 0.0;

            for (const auto& feel : learned)
            {
                // Hits on notes that were not learned have no panel and must not stretch the
                // scale. Hits left out of the fit do count, since they are still drawn.
                for (const auto& hit : hits)
                    if (hit.note == feel.note)
                        largest = std::max (largest, std::abs (hit.offsetMs));

                for (int velocity = 1; velocity <= 127; ++velocity)
                {
                    const auto delay = breakpointDelayMs (velocity, feel.settings);
                    // Both edges of the band are measured, because either may lie further from
                    // zero, depending on the signs of the delay and the limits.
                    largest = std::max ({ largest, (double) std::abs (delay + feel.settings.maxMs),
                                          (double) std::abs (delay + feel.settings.minMs) });
                }
            }

            // Rounds up to the next step: 23.4 gives 30, while exactly 20 stays 20. The minimum of
            // 10 also keeps the span above zero, as yOf divides by it.
            return std::max (10.0, std::ceil (largest / 10.0) * 10.0);
        }

        juce::String panelTitle (const NoteFeel& feel)
        {
            return noteName (feel.note) + "  " + drumName (feel.note) + "  (" + juce::String (feel.hits) + " hits)";
        }

        juce::String panelSubtitle (const NoteFeel& feel)
        {
            return juce::String (nameOf (feel.shape)) + ": " + juce::String (feel.crossValidatedMs, 1)
                + " ms off on unseen hits (none " + juce::String (feel.crossValidatedNoShiftMs, 1) + ", constant "
                + juce::String (feel.crossValidatedConstantMs, 1) + ")";
        }

        /** Where a velocity and an offset stand in a panel's plot area; dots at its edges stay inside. */
        struct PanelScale
        {
            juce::Rectangle<float> area;
            // The offset shown at the top of the area and, negated, at the bottom. It must be
            // above zero.
            double spanMs;

            float xOf (double velocity) const
            {
                // The inset on each side is a dot's radius plus one pixel. In an area 306 wide,
                // velocity 0 stands 3.5 from the left edge and velocity 127 stands 302.5 from it.
                return area.getX() + dotRadius + 1.0f
                    + (float) (velocity / 127.0) * (area.getWidth() - 2.0f * dotRadius - 2.0f);
            }

            float yOf (double ms) const
            {
                const auto halfHeight = area.getHeight() * 0.5f - dotRadius - 1.0f;
                // Subtracted because y grows downwards while late offsets are drawn upwards. With
                // a height of 194 and a span of 30, an offset of 15 ms lies 46.75 pixels above the
                // centre.
                return area.getCentreY() - (float) (ms / spanMs) * halfHeight;
            }
        };

        /** The curve the plug-in evaluates, shifted by a number of milliseconds, over velocities 1 to 127. */
        juce::Path curvePath (const PanelScale& scale, const GuiParams& settings, int shiftMs)
        {
            juce::Path path;

            for (int velocity = 1; velocity <= 127; ++velocity)
            {
                // The shift is added to the evaluated delay, so a shifted curve keeps its shape
                // and only moves up or down.
                const juce::Point<float> point (scale.xOf (velocity),
                                                scale.yOf (breakpointDelayMs (velocity, settings) + shiftMs));

                // The first point has to open the sub-path, or the line would start from the
                // origin.
                if (velocity == 1)
                    path.startNewSubPath (point);
                else
                    path.lineTo (point);
            }

            return path;
        }

        /** The random band, the curve and the hits (those left out hollow), kept inside the plot area. */
        void drawFeel (juce::Graphics& g, const PanelScale& scale, const NoteFeel& feel, const std::vector<Hit>& hits)
        {
            // The clip ends when this method returns, which lets drawAxes write its labels outside
            // the plot area afterwards.
            const juce::Graphics::ScopedSaveState clipped (g);
            g.reduceClipRegion (scale.area.toNearestInt());

            // The band's outline runs along its upper edge from left to right, then back along the
            // lower edge from right to left. Walking both edges in the same direction would make
            // the outline cross itself.
            auto band = curvePath (scale, feel.settings, feel.settings.maxMs);

            for (int velocity = 127; velocity >= 1; --velocity)
                band.lineTo (scale.xOf (velocity),
                             scale.yOf (breakpointDelayMs (velocity, feel.settings) + feel.settings.minMs));

            band.closeSubPath();
            // Translucent, so the zero line already drawn by drawPanel shows through. The curve
            // and dots come later and lie on top.
            g.setColour (curveColour.withAlpha (0.25f));
            g.fillPath (band);

            g.setColour (curveColour);
            g.strokePath (curvePath (scale, feel.settings, 0), juce::PathStrokeType (2.0f));

            g.setColour (text.withAlpha (0.85f));

            for (const auto& hit : hits)
            {
                // The list holds the hits of the whole take, so each panel picks out its own note.
                if (hit.note != feel.note)
                    continue;

                const juce::Rectangle<float> dot (scale.xOf (hit.velocity) - dotRadius,
                                                  scale.yOf (hit.offsetMs) - dotRadius, 2.0f * dotRadius,
                                                  2.0f * dotRadius);

                if (hit.leftOut == LeftOut::no)
                    g.fillEllipse (dot);
                else
                    g.drawEllipse (dot, 1.0f);
            }

            // The breakpoints of a shape that has them, marked on the velocity axis.
            if (feel.shape == FeelShape::line || feel.shape == FeelShape::curve)
            {
                g.setColour (curveColour);

                // These ticks stand inside the plot area, on its bottom edge, because the clip is
                // still in force here.
                for (const auto velocity : { feel.settings.lowV, feel.settings.centerV, feel.settings.highV })
                    g.fillRect (scale.xOf (velocity) - 1.0f, scale.area.getBottom() - 6.0f, 2.0f, 6.0f);
            }
        }

        void drawAxes (juce::Graphics& g, const PanelScale& scale, juce::Rectangle<int> offsetLabels,
                       juce::Rectangle<int> velocityLabels)
        {
            g.setColour (text);
            g.setFont (editor::makeFont (11.0f));

            const auto label = [] (double ms)
            {
                // The cast loses nothing for the values passed below: the span is a multiple of
                // 10, so its half is a whole number too, such as 15 for a span of 30.
                return ms > 0.0 ? "+" + juce::String ((int) ms) + " late"
                    : ms < 0.0  ? juce::String ((int) ms) + " early"
                                : juce::String ("0");
            };

            // The 14 pixels skipped on the left belong to the turned title, and 4 remain free
            // between the labels and the plot. Subtracting 7 centres each 14-pixel box on its
            // offset.
            for (const auto ms : { scale.spanMs, scale.spanMs / 2.0, 0.0, -scale.spanMs / 2.0, -scale.spanMs })
                g.drawText (label (ms), offsetLabels.getX() + 14, juce::roundToInt (scale.yOf (ms)) - 7,
                            offsetLabels.getWidth() - 18, 14, juce::Justification::centredRight);

            for (const auto velocity : { 1, 32, 64, 96, 127 })
                g.drawText (juce::String (velocity), juce::roundToInt (scale.xOf (velocity)) - 15,
                            velocityLabels.getY(), 30, 14, juce::Justification::centred);

            g.drawText ("velocity", velocityLabels.withTrimmedTop (14), juce::Justification::centred);

            // The offsets' title, turned to read upwards along the left edge.
            const auto centre = juce::Point<float> ((float) offsetLabels.getX() + 6.0f, scale.area.getCentreY());
            // Restores the unturned state on return, without which the panels drawn next would be
            // rotated as well.
            const juce::Graphics::ScopedSaveState turned (g);
            // A quarter turn anticlockwise about the text's own centre: the box of 120 by 12 then
            // covers 12 pixels across and 120 down, ending just left of the offset labels.
            g.addTransform (juce::AffineTransform::rotation (-juce::MathConstants<float>::halfPi, centre.x, centre.y));
            g.drawText ("ms early / late", juce::Rectangle<float> (120.0f, 12.0f).withCentre (centre),
                        juce::Justification::centred);
        }

        void drawPanel (juce::Graphics& g, juce::Rectangle<int> bounds, const NoteFeel& feel,
                        const std::vector<Hit>& hits, double spanMs)
        {
            auto titleArea = bounds.removeFromTop (titleHeight);
            g.setColour (text);
            g.setFont (editor::makeFont (14.0f, true));
            g.drawText (panelTitle (feel), titleArea.removeFromTop (18), juce::Justification::centredLeft);
            g.setFont (editor::makeFont (11.0f));
            g.drawText (panelSubtitle (feel), titleArea, juce::Justification::centredLeft);

            // The order of the cuts matters: the left strip takes the full height below the
            // titles, so the velocity strip starts at the plot's left edge and is exactly as wide
            // as the plot.
            const auto offsetLabels = bounds.removeFromLeft (offsetLabelWidth);
            const auto velocityLabels = bounds.removeFromBottom (velocityLabelHeight);
            const PanelScale scale { bounds.toFloat(), spanMs };

            g.setColour (plotArea);
            g.fillRect (scale.area);
            g.setColour (background.brighter (0.35f));
            // Drawn before the feel, so that the band, curve and dots cover the zero line and not
            // the other way round.
            g.drawHorizontalLine (juce::roundToInt (scale.yOf (0.0)), scale.area.getX(), scale.area.getRight());

            drawFeel (g, scale, feel, hits);
            drawAxes (g, scale, offsetLabels, velocityLabels);
        }
    }

    juce::Image drawFeelPlot (const std::vector<NoteFeel>& learned, const std::vector<Hit>& hits)
    {
        // Counting at least one keeps the column count above zero for the divisions below. With
        // nothing learned, the image is a background the size of one panel and its margins.
        const auto count = std::max (1, (int) learned.size());
        const auto columns = std::min (count, columnsAtMost);
        // Division rounded up: 7 notes in 3 columns give (7 + 2) / 3 = 3 rows, the last holding
        // one panel.
        const auto rows = (count + columns - 1) / columns;
        const auto spanMs = sharedOffsetSpan (learned, hits);

        juce::Image image (juce::Image::RGB, margin + columns * (panelWidth + margin),
                           margin + rows * (panelHeight + margin), true);
        juce::Graphics g (image);
        g.fillAll (background);

        for (size_t i = 0; i < learned.size(); ++i)
        {
            // Panels fill row by row: with 3 columns, index 4 lands in column 1 of row 1, its
            // corner at x = 14 + 394 = 408 and y = 14 + 274 = 288.
            const auto column = (int) i % columns;
            const auto row = (int) i / columns;
            drawPanel (g,
                       { margin + column * (panelWidth + margin), margin + row * (panelHeight + margin), panelWidth,
                         panelHeight },
                       learned[i], hits, spanMs);
        }

        return image;
    }
}
