#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class HalvestraAudioProcessor;

/** The tool bar's repeat controls: a toggle, and "new", which draws another seed while repeat is on.
    They show what the plug-in holds, whoever changed it, at every refresh. */
class RepeatControls final : public juce::Component
{
public:
    explicit RepeatControls (HalvestraAudioProcessor& processor);
    ~RepeatControls() override;

    void resized() override;

    /** Shows the plug-in's repeat setting. */
    void refresh();

private:
    HalvestraAudioProcessor& processor;
    juce::TextButton toggle { "repeat" };
    juce::TextButton newSeed { "new" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RepeatControls)
};
