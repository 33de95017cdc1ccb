/*
 * Draws how far a note is moved at each velocity: a curve through the centre offsets over a band
 * from the earliest to the latest. show() stores the settings and scale, and paint() works out
 * every offset from them afresh, so no curve is kept that could go stale. Drawing and mouse
 * handling share one mapping between velocity and x, which keeps the hover line on the velocity
 * its text names.
 */
#include "NoteCurve.h"
#include "Fonts.h"
#include "ValueConversions.h"
#include "model/DelayModel.h"

#include <cmath>

const juce::Colour NoteCurve::curveColour { 0xFFE8702A };
// Partly transparent, so the zero line drawn before the band shows through it.
const juce::Colour NoteCurve::bandColour { 0x5580A8D8 };

namespace
{
    // Starts at 1 because MIDI treats a note-on with velocity 0 as a note-off.
    constexpr int lowestVelocity = 1;
    constexpr int highestVelocity = 127;

    juce::String signedMs (double ms)
    {
        // Rounded to a tenth first, so that the test for a whole number sees the value as it will
        // be shown: 4.98 becomes "+5" and 12.34 becomes "+12.3". A negative number brings its own
        // sign.
        const auto rounded = std::round (ms * 10.0) / 10.0;
        const auto text = juce::String (rounded, std::abs (rounded - std::round (rounded)) > 0.0 ? 1 : 0);
        return rounded > 0.0 ? "+" + text : text;
    }
}

NoteCurve::NoteCurve()
{
    setName ("noteCurve");
}

NoteCurve::~NoteCurve() = default;

void NoteCurve::show (const GuiParams& newSettings, int newSpanMs, int newVelocityScale)
{
    // The same values again cost no repaint, so this can be called freely.
    if (newSettings == settings && newSpanMs == spanMs && newVelocityScale == velocityScale)
        return;

    settings = newSettings;
    spanMs = newSpanMs;
    velocityScale = newVelocityScale;
    repaint();
}

void NoteCurve::setTextColour (juce::Colour colour)
{
    if (colour != textColour)
    {
        textColour = colour;
        repaint();
    }
}

int NoteCurve::spanFor (double largestOffsetMs)
{
    // Finds the first of 10, 20, 50, 100, 200, 500 and so on that holds the offset: 37 gives 50
    // and 130 gives 200. Expects a size without a sign, as anything up to 10 gives 10. The limit
    // on `decade` ends the search at 100000 however large the offset is.
    for (auto decade = 10;; decade *= 10)
        for (const auto step : { 1, 2, 5 })
            if (largestOffsetMs <= step * decade || decade >= 100000)
                return step * decade;
}

juce::Rectangle<float> NoteCurve::plotArea() const
{
    // Leaves the column on the right to the scale's labels. Every mapping below starts from this
    // area, so a change here moves them all together.
    return getLocalBounds().toFloat().withTrimmedRight ((float) scaleWidth).reduced (0.0f, 2.0f);
}

float NoteCurve::xForVelocity (int velocity) const
{
    // A pixel in from either side, so that the stroke's rounded ends stay inside the plot.
    const auto area = plotArea().reduced (1.0f, 0.0f);
    // Velocity 1 lies on the left edge, 127 on the right and 64 exactly halfway, at 63 / 126.
    return area.getX()
        + area.getWidth() * (float) (velocity - lowestVelocity) / (float) (highestVelocity - lowestVelocity);
}

float NoteCurve::yForMs (double ms) const
{
    const auto area = plotArea();
    // Later is higher: y grows downwards, so the offset is subtracted from the centre. An offset
    // of `spanMs` reaches the top edge and its negative the bottom; `spanMs` must not be 0.
    return area.getCentreY() - (float) (ms / spanMs) * area.getHeight() / 2.0f;
}

int NoteCurve::velocityAt (float x) const
{
    const auto area = plotArea().reduced (1.0f, 0.0f);
    // The inverse of xForVelocity(). The minimum width of 1 avoids dividing by zero before the
    // component has a size, and the limits below hold the result at 127 while the mouse is over
    // the scale.
    const auto share = (x - area.getX()) / juce::jmax (1.0f, area.getWidth());
    return juce::jlimit (lowestVelocity, highestVelocity,
                         lowestVelocity + juce::roundToInt (share * (float) (highestVelocity - lowestVelocity)));
}

juce::String NoteCurve::getHoverText() const
{
    if (! hoverVelocity.has_value())
        return {};

    // The offset is worked out from the MIDI velocity; only the number in the text is converted to
    // the scale shown.
    const auto offset = halvestra::offsetAtVelocity (*hoverVelocity, settings);
    auto text = "velocity " + juce::String (halvestra::editor::shownVelocity (*hoverVelocity, velocityScale)) + ": "
        + signedMs (offset.centreMs) + " ms";

    // The range is added only where the band has some width.
    if (offset.latestMs > offset.earliestMs)
        text << " (" << signedMs (offset.earliestMs) << " to " << signedMs (offset.latestMs) << ")";

    return text;
}

void NoteCurve::mouseMove (const juce::MouseEvent& event)
{
    hoverVelocity = velocityAt (event.position.x);
    repaint();
}

void NoteCurve::mouseExit (const juce::MouseEvent&)
{
    hoverVelocity.reset();
    repaint();
}

void NoteCurve::paint (juce::Graphics& g)
{
    const auto area = plotArea();
    const auto label = halvestra::editor::makeFont (10.0f);
    g.setFont (label);

    g.setColour (juce::Colours::grey);
    g.drawHorizontalLine (juce::roundToInt (yForMs (0.0)), area.getX(), area.getRight());

    juce::Path band, curve;

    // Runs along the band's latest edge from left to right, and the loop after it returns along
    // the earliest edge, so that closing the path encloses the area between them.
    for (int v = lowestVelocity; v <= highestVelocity; ++v)
    {
        const auto offset = halvestra::offsetAtVelocity (v, settings);
        const juce::Point<float> latest { xForVelocity (v), yForMs (offset.latestMs) };
        const juce::Point<float> centre { xForVelocity (v), yForMs (offset.centreMs) };

        if (v == lowestVelocity)
        {
            band.startNewSubPath (latest);
            curve.startNewSubPath (centre);
        }
        else
        {
            band.lineTo (latest);
            curve.lineTo (centre);
        }
    }

    for (int v = highestVelocity; v >= lowestVelocity; --v)
        band.lineTo (xForVelocity (v), yForMs (halvestra::offsetAtVelocity (v, settings).earliestMs));

    band.closeSubPath();

    g.saveState();
    // Offsets beyond the span would otherwise be drawn outside the plot. The clip is lifted again
    // before the labels, as the scale lies outside this area.
    g.reduceClipRegion (area.toNearestInt());
    g.setColour (bandColour);
    g.fillPath (band);
    g.setColour (curveColour);
    g.strokePath (curve, juce::PathStrokeType (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    g.restoreState();

    g.setColour (textColour);
    const auto scaleArea = getLocalBounds().removeFromRight (scaleWidth).reduced (4, 1);
    g.drawText ("+" + juce::String (spanMs) + " ms", scaleArea, juce::Justification::topRight);
    g.drawText ("-" + juce::String (spanMs) + " ms", scaleArea, juce::Justification::bottomRight);
    g.drawText ("0", scaleArea, juce::Justification::centredRight);

    const auto velocityLabels = area.toNearestInt().reduced (2, 0);
    g.drawText ("vel 1", velocityLabels, juce::Justification::bottomLeft);
    g.drawText (juce::String (velocityScale), velocityLabels, juce::Justification::bottomRight);

    if (hoverVelocity.has_value())
    {
        const auto x = xForVelocity (*hoverVelocity);
        g.setColour (textColour.withAlpha (0.5f));
        g.drawVerticalLine (juce::roundToInt (x), area.getY(), area.getBottom());
        g.setColour (textColour);
        g.drawText (getHoverText(), area.toNearestInt().reduced (2, 0), juce::Justification::topLeft);
    }
}
