#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class HalvestraAudioProcessor;

/** The tool bar's sync controls: a toggle, the headroom in ms, and a warning while sync is on and
    some note's settings can pull it earlier than the headroom allows. They show what the plug-in
    holds, whoever changed it, at every refresh. */
class SyncControls final : public juce::Component
{
public:
    explicit SyncControls (HalvestraAudioProcessor& processor);
    ~SyncControls() override;

    void resized() override;

    /** Shows the plug-in's sync settings and the warning, unless the user is typing a headroom. */
    void refresh();

    /** Writes what the headroom field holds: a whole number of ms, limited to the range; anything
        else shows the headroom again. */
    void commitHeadroom();

    /** The warning as it stands, or empty when there is none. */
    juce::String getWarning() const { return warning.isVisible() ? warning.getText() : juce::String(); }

    /** The text of the warning while sync is on and a note can reach past the headroom, else empty. */
    static juce::String warningText (int note, double offsetMs, int headroomMs);

    /** How wide the toggle and the field are together. */
    static constexpr int controlsWidth = 95;

    /** Where the warning starts, from the controls' left edge. */
    void setWarningStart (int x);

private:
    void showSync();
    void showWarning();

    HalvestraAudioProcessor& processor;
    juce::TextButton toggle { "sync" };
    juce::TextEditor headroomField;
    juce::Label warning;
    int shownHeadroomMs = -1;
    int warningStart = controlsWidth + 5;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SyncControls)
};
