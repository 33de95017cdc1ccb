/*
 * Draws learned notes as a grid of panels in an off-screen image. For each panel, offsetSpan first
 * settles how many milliseconds fit above and below zero. That span and the plot rectangle form a
 * PanelScale, from which the band, curve, dots and labels take their coordinates, so they line up.
 * The span is measured with the same breakpointDelayMs that draws the curve, which keeps the band
 * within the vertical range.
 */
#include "FeelPlot.h"
#include "gui/Fonts.h"
#include "model/DelayModel.h"

#include <cmath>

namespace halvestra::host
{
    namespace
    {
        constexpr int panelWidth = 320, panelHeight = 220, margin = 12, columnsAtMost = 3;

        const auto background = juce::Colours::darkgrey;
        const auto plotArea = juce::Colour (0xff4c4c4c);
        const auto text = juce::Colours::whitesmoke;
        const auto curveColour = juce::Colour (0xffffb347);

        /** The offsets a panel shows above and below zero: every hit and the whole band, in steps of 10 ms. */
        double offsetSpan (const NoteFeel& feel, const std::vector<Hit>& hits)
        {
            auto largest = 0.0;

            for (const auto& hit : hits)
                if (hit.note == feel.note)
                    largest = std::max (largest, std::abs (hit.offsetMs));

            // Both band edges count, since either can lie further from zero: a delay of -8 with a
            // range of -5 to 5 gives distances of 3 and 13.
            for (int velocity = 1; velocity <= 127; ++velocity)
            {
                const auto delay = breakpointDelayMs (velocity, feel.settings);
                largest = std::max ({ largest, (double) std::abs (delay + feel.settings.maxMs),
                                      (double) std::abs (delay + feel.settings.minMs) });
            }

            // Rounds up to tens, so 23.4 becomes 30 and 30 stays 30. The floor of 10 keeps yOf
            // from dividing by zero when the hits and the band all sit at zero.
            return std::max (10.0, std::ceil (largest / 10.0) * 10.0);
        }

        juce::String panelTitle (const NoteFeel& feel)
        {
            return juce::String (feel.note) + "  " + juce::MidiMessage::getMidiNoteName (feel.note, true, true, 3)
                + "  " + juce::String (feel.hits) + " hits";
        }

        /** Where a velocity and an offset stand in a panel's plot area. */
        struct PanelScale
        {
            juce::Rectangle<float> area;
            double spanMs;

            float xOf (double velocity) const { return area.getX() + (float) (velocity / 127.0) * area.getWidth(); }
            // Image y grows downwards, so the offset is subtracted: with a span of 30, +15 ms
            // lands a quarter of the height above the centre.
            float yOf (double ms) const { return area.getCentreY() - (float) (ms / spanMs) * area.getHeight() * 0.5f; }
        };

        /** The curve the plug-in evaluates, shifted by a number of milliseconds, over velocities 1 to 127. */
        juce::Path curvePath (const PanelScale& scale, const GuiParams& settings, int shiftMs)
        {
            juce::Path path;

            for (int velocity = 1; velocity <= 127; ++velocity)
            {
                const juce::Point<float> point (scale.xOf (velocity),
                                                scale.yOf (breakpointDelayMs (velocity, settings) + shiftMs));

                if (velocity == 1)
                    path.startNewSubPath (point);
                else
                    path.lineTo (point);
            }

            return path;
        }

        /** The random band, the curve and the hits, kept inside the plot area. */
        void drawFeel (juce::Graphics& g, const PanelScale& scale, const NoteFeel& feel, const std::vector<Hit>& hits)
        {
            // Restores the clip region when it goes out of scope; otherwise the axis labels, drawn
            // later outside the plot area, would be cut off.
            const juce::Graphics::ScopedSaveState clipped (g);
            g.reduceClipRegion (scale.area.toNearestInt());

            auto band = curvePath (scale, feel.settings, feel.settings.maxMs);

            // The outline went left to right along maxMs, so minMs is followed back from 127 to 1.
            // Going in the same direction would make the outline cross itself instead of enclosing
            // the band.
            for (int velocity = 127; velocity >= 1; --velocity)
                band.lineTo (scale.xOf (velocity),
                             scale.yOf (breakpointDelayMs (velocity, feel.settings) + feel.settings.minMs));

            band.closeSubPath();
            g.setColour (curveColour.withAlpha (0.25f));
            g.fillPath (band);

            g.setColour (curveColour);
            g.strokePath (curvePath (scale, feel.settings, 0), juce::PathStrokeType (2.0f));

            g.setColour (text.withAlpha (0.85f));

            for (const auto& hit : hits)
                if (hit.note == feel.note)
                    g.fillEllipse (scale.xOf (hit.velocity) - 2.5f, scale.yOf (hit.offsetMs) - 2.5f, 5.0f, 5.0f);

            // The three breakpoints, marked on the velocity axis.
            g.setColour (curveColour);

            for (const auto velocity : { feel.settings.lowV, feel.settings.centerV, feel.settings.highV })
                g.fillRect (scale.xOf (velocity) - 1.0f, scale.area.getBottom() - 6.0f, 2.0f, 6.0f);
        }

        void drawAxisLabels (juce::Graphics& g, const PanelScale& scale, juce::Rectangle<int> offsetLabels,
                             juce::Rectangle<int> velocityLabels)
        {
            g.setColour (text);
            g.setFont (editor::makeFont (11.0f));

            // The span is a multiple of ten, so the cast to int loses nothing. A negative value
            // brings its own sign, while the positive one needs its plus added.
            for (const auto ms : { scale.spanMs, 0.0, -scale.spanMs })
                g.drawText ((ms > 0.0 ? "+" : "") + juce::String ((int) ms) + " ms", offsetLabels.getX(),
                            juce::roundToInt (scale.yOf (ms)) - 7, offsetLabels.getWidth() - 4, 14,
                            juce::Justification::centredRight);

            for (const auto velocity : { 1, 64, 127 })
                g.drawText (juce::String (velocity), juce::roundToInt (scale.xOf (velocity)) - 15,
                            velocityLabels.getY(), 30, velocityLabels.getHeight(), juce::Justification::centred);
        }

        void drawPanel (juce::Graphics& g, juce::Rectangle<int> bounds, const NoteFeel& feel,
                        const std::vector<Hit>& hits)
        {
            g.setColour (text);
            g.setFont (editor::makeFont (14.0f, true));
            g.drawText (panelTitle (feel), bounds.removeFromTop (20), juce::Justification::centredLeft);

            // The strips are cut from bounds in turn and the rest is the plot: 320 by 220, less
            // the title, leaves 276 by 184. Taking the left strip before the bottom one makes
            // velocityLabels start at the plot's own left edge.
            const auto offsetLabels = bounds.removeFromLeft (44);
            const auto velocityLabels = bounds.removeFromBottom (16);
            const PanelScale scale { bounds.toFloat(), offsetSpan (feel, hits) };

            g.setColour (plotArea);
            g.fillRect (scale.area);
            g.setColour (background.brighter (0.35f));
            // Drawn before the curve and the hits, so the zero line stays beneath them.
            g.drawHorizontalLine (juce::roundToInt (scale.yOf (0.0)), scale.area.getX(), scale.area.getRight());

            drawFeel (g, scale, feel, hits);
            drawAxisLabels (g, scale, offsetLabels, velocityLabels);
        }
    }

    juce::Image drawFeelPlot (const std::vector<NoteFeel>& learned, const std::vector<Hit>& hits)
    {
        // Counting at least one keeps columns above zero for the divisions below; with nothing
        // learned the result is plain background the size of one panel and its margins.
        const auto count = std::max (1, (int) learned.size());
        const auto columns = std::min (count, columnsAtMost);
        // Rounds up, so four notes in three columns give two rows and an image of 1008 by 476
        // pixels.
        const auto rows = (count + columns - 1) / columns;

        juce::Image image (juce::Image::RGB, margin + columns * (panelWidth + margin),
                           margin + rows * (panelHeight + margin), true);
        juce::Graphics g (image);
        g.fillAll (background);

        // Fills row by row: the fourth note, index 3, goes to column 0 of row 1.
        for (size_t i = 0; i < learned.size(); ++i)
        {
            const auto column = (int) i % columns;
            const auto row = (int) i / columns;
            drawPanel (g,
                       { margin + column * (panelWidth + margin), margin + row * (panelHeight + margin), panelWidth,
                         panelHeight },
                       learned[i], hits);
        }

        return image;
    }
}
