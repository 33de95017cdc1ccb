/*
 * Two buttons that edit the repeat setting held by the processor. Each click reads the setting,
 * writes a changed one back and then calls refresh, so the buttons show what the processor holds
 * and keep no copy of the setting.
 */
#include "RepeatControls.h"
#include "ToolBarButtons.h"
#include "plugin/PluginProcessor.h"

RepeatControls::RepeatControls (HalvestraAudioProcessor& p)
    : processor (p)
{
    toggle.setName ("repeatToggle");
    toggle.setClickingTogglesState (true);
    colourAsToolBarToggle (toggle);
    toggle.setTooltip ("Repeat: each note's random amount follows from where the note stands on the host's "
                       "timeline, so every pass over the same bars, and every bounce, real time or offline, gives "
                       "each note the same offset. Off, or with the transport stopped: a new draw every time.");
    toggle.onClick = [this]
    {
        const auto settings = processor.getRepeat();
        // Turning off hands the present seed back with the setting, so it is not lost.
        processor.setRepeat (toggle.getToggleState() ? settings.turnedOn()
                                                     : halvestra::RepeatSettings { false, settings.seed });
        refresh();
    };
    addAndMakeVisible (toggle);

    newSeed.setName ("repeatNewSeed");
    colourAsToolBarToggle (newSeed);
    newSeed.setTooltip ("Another groove: repeat draws every note's random amount anew, once, and keeps it.");
    newSeed.onClick = [this]
    {
        processor.setRepeat (processor.getRepeat().withNewSeed());
        refresh();
    };
    addAndMakeVisible (newSeed);

    refresh();
}

RepeatControls::~RepeatControls() = default;

void RepeatControls::resized()
{
    toggle.setBounds (0, 0, 50, getHeight());
    // Starts two pixels after the toggle; jmax keeps the width from going negative in a narrow
    // component.
    newSeed.setBounds (52, 0, juce::jmax (0, getWidth() - 52), getHeight());
}

void RepeatControls::refresh()
{
    const auto on = processor.getRepeat().on;
    // Without a notification onClick does not run, so showing the setting does not write it back.
    toggle.setToggleState (on, juce::dontSendNotification);
    newSeed.setEnabled (on);
}
