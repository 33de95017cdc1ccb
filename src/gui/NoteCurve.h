#pragma once

#include "model/GuiParams.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

/** A note's offset against velocity 1 to 127 as the plug-in computes it (the three breakpoints,
    the ends they extrapolate, the gain), with the band its random range spreads it over, a zero
    line and the page's millisecond scale: late upwards, early downwards. Hovering shows the
    velocity and offset under the pointer. */
class NoteCurve final : public juce::Component
{
public:
    NoteCurve();
    ~NoteCurve() override;

    /** Shows settings on a scale of plus and minus `spanMs`, velocities labelled in a scale (127 or
        100); repaints only when something changed. */
    void show (const GuiParams& settings, int spanMs, int velocityScale);

    const GuiParams& getSettings() const noexcept { return settings; }

    /** The colour of the labels and the hover text, which read on the row's own background. */
    void setTextColour (juce::Colour colour);

    void paint (juce::Graphics& g) override;
    void mouseMove (const juce::MouseEvent& event) override;
    void mouseExit (const juce::MouseEvent& event) override;

    /** Where a velocity stands across, and an offset up, in the component. */
    float xForVelocity (int velocity) const;
    float yForMs (double ms) const;

    /** The velocity (1 to 127) nearest a point across the plot. */
    int velocityAt (float x) const;

    /** What the pointer shows while it hovers: "velocity 96: +12 ms (+2 to +22)", or empty. */
    juce::String getHoverText() const;

    /** The page's scale: the smallest of 10, 20, 50, 100, 200, ... ms that holds an offset. */
    static int spanFor (double largestOffsetMs);

    static const juce::Colour curveColour;
    static const juce::Colour bandColour;

    /** How wide the scale's labels at the right are. */
    static constexpr int scaleWidth = 58;

private:
    juce::Rectangle<float> plotArea() const;

    GuiParams settings;
    int spanMs = 10;
    int velocityScale = 127;
    std::optional<int> hoverVelocity;
    juce::Colour textColour { juce::Colours::darkgrey };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NoteCurve)
};
