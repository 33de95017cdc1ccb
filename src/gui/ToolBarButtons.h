#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The colours of the tool bar's text buttons that switch a mode: whitesmoke, light green while on. */
inline void colourAsToolBarToggle (juce::TextButton& button)
{
    button.setColour (juce::TextButton::buttonColourId, juce::Colours::whitesmoke);
    button.setColour (juce::TextButton::buttonOnColourId, juce::Colours::lightgreen);
    button.setColour (juce::TextButton::textColourOffId, juce::Colours::darkgrey);
    button.setColour (juce::TextButton::textColourOnId, juce::Colours::black);
}
