/*
 * Edits the processor's sync settings and warns when a note's offset can reach past the headroom.
 * Clicks and committed entries write to the processor first, and the display is then brought up to
 * date; refresh does the display part alone. shownHeadroomMs remembers the value last put in the
 * field, so that a refresh leaves unchanged text alone.
 */
#include "SyncControls.h"
#include "ToolBarButtons.h"
#include "plugin/PluginProcessor.h"

#include <cmath>

namespace
{
    juce::String headroomText (int ms)
    {
        return juce::String (ms) + " ms";
    }
}

SyncControls::SyncControls (HalvestraAudioProcessor& p)
    : processor (p)
{
    // Clicks on the component's own empty area pass through to what lies beneath, while its
    // children still take theirs.
    setInterceptsMouseClicks (false, true);

    toggle.setName ("syncToggle");
    toggle.setClickingTogglesState (true);
    colourAsToolBarToggle (toggle);
    toggle.setTooltip ("Sync: the plug-in reports the headroom as its latency and delays every event by the "
                       "headroom plus its offset, so a host that compensates plug-in latency plays each note at "
                       "its place on the timeline, moved only by its offset. Off: every event leaves one beat late.");
    toggle.onClick = [this]
    {
        auto settings = processor.getSync();
        // The button has already switched when onClick runs, so this is the new state.
        settings.on = toggle.getToggleState();
        processor.setSync (settings);
        refresh();
    };
    addAndMakeVisible (toggle);

    headroomField.setName ("headroomField");
    headroomField.setJustification (juce::Justification::centred);
    // The space and the letters of "ms" are allowed because the field shows its value with the
    // unit, which commitHeadroom strips again.
    headroomField.setInputRestrictions (6, "0123456789 ms");
    headroomField.setColour (juce::TextEditor::backgroundColourId, juce::Colours::whitesmoke);
    headroomField.setColour (juce::TextEditor::textColourId, juce::Colours::darkgrey);
    headroomField.setTooltip ("Headroom (0 to " + juce::String (halvestra::SyncSettings::largestHeadroomMs)
                              + " ms): how early sync lets a note leave, and the latency the plug-in reports "
                                "while sync is on.");
    headroomField.onReturnKey = [this] { commitHeadroom(); };
    headroomField.onFocusLost = [this] { commitHeadroom(); };
    headroomField.onEscapeKey = [this]
    {
        shownHeadroomMs = -1;
        showSync();
    };
    addAndMakeVisible (headroomField);

    warning.setName ("syncWarning");
    warning.setColour (juce::Label::backgroundColourId, juce::Colours::orange);
    warning.setColour (juce::Label::textColourId, juce::Colours::black);
    warning.setJustificationType (juce::Justification::centred);
    addChildComponent (warning);

    refresh();
}

SyncControls::~SyncControls() = default;

void SyncControls::setWarningStart (int x)
{
    if (x != warningStart)
    {
        warningStart = x;
        resized();
    }
}

void SyncControls::resized()
{
    toggle.setBounds (0, 0, 42, getHeight());
    headroomField.setBounds (45, 0, controlsWidth - 45, getHeight());
    warning.setBounds (warningStart, 2, juce::jmax (0, getWidth() - warningStart), getHeight() - 4);
}

void SyncControls::refresh()
{
    showSync();
    showWarning();
}

void SyncControls::showSync()
{
    const auto settings = processor.getSync();
    toggle.setToggleState (settings.on, juce::dontSendNotification);

    // An entry being typed is left alone: without the focus test, a setting changed meanwhile
    // would overwrite it.
    if (headroomField.hasKeyboardFocus (true) || settings.headroomMs == shownHeadroomMs)
        return;

    shownHeadroomMs = settings.headroomMs;
    headroomField.setText (headroomText (shownHeadroomMs), false);
}

void SyncControls::commitHeadroom()
{
    // "25 ms" and "25" both leave "25", while "2 5" keeps its inner space and is refused below.
    const auto entry = headroomField.getText().trim().upToFirstOccurrenceOf ("ms", false, true).trim();
    // Starting from the current settings keeps the on flag when the headroom is written, and
    // leaves the old headroom to show when the entry is refused.
    auto settings = processor.getSync();

    if (entry.isNotEmpty() && entry.containsOnly ("0123456789"))
    {
        settings.headroomMs = halvestra::SyncSettings::limitedHeadroom (entry.getIntValue());
        processor.setSync (settings);
    }

    // What the plug-in now holds, the entry limited or refused.
    shownHeadroomMs = settings.headroomMs;
    // Written here directly, as showSync would skip the field while it still has the focus after
    // the return key.
    headroomField.setText (headroomText (shownHeadroomMs), false);
    showWarning();
}

void SyncControls::showWarning()
{
    const auto settings = processor.getSync();
    auto text = juce::String();

    if (settings.on)
    {
        // Asked for only while sync is on; otherwise the text stays empty, which hides the label
        // below.
        const auto earliest = processor.findEarliestNote();
        text = warningText (earliest.note, earliest.offsetMs, settings.headroomMs);
    }

    // A call that would change neither text nor visibility ends here, which spares the label
    // needless updates at repeated refreshes.
    if (text == warning.getText() && warning.isVisible() == text.isNotEmpty())
        return;

    warning.setText (text, juce::dontSendNotification);
    warning.setTooltip (text.isEmpty() ? juce::String()
                                       : "Such a note leaves at once, later than its settings ask. Raise the "
                                         "headroom, or pull the note less early.");
    warning.setVisible (text.isNotEmpty());
}

juce::String SyncControls::warningText (int note, double offsetMs, int headroomMs)
{
    // Negative offsets are early. An offset of -12.3 with a headroom of 10 gives a reach of 2.3,
    // reported as 3 ms by rounding up; an offset of -10 gives 0 and no warning. Rounding up also
    // means that a warning never says 0 ms.
    const auto reach = -offsetMs - (double) headroomMs;

    if (reach <= 0.0)
        return {};

    return "note " + juce::String (note) + " can reach " + juce::String ((int) std::ceil (reach))
        + " ms past the headroom";
}
