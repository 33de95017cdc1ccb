/*
 * Builds and runs one row of the note grid, showing either numeric fields or a curve for a single
 * note. Labels, fields and curve are created once in the constructor, and bindNote points them at
 * a note's parameters; showNote later reuses them for another note. The parameters hold the
 * values: fields write to them, and readSettings collects them for drawing the curve. Callers
 * commit pending entries before showing another note, because binding replaces the fields' text.
 */
#include "NoteEditorComponent.h"
#include "Fonts.h"
#include "plugin/PluginProcessor.h"

namespace
{
    constexpr int childHeight = 24;
    constexpr int fieldWidth = 40;
}

NoteEditorComponent::NoteEditorComponent (int note, HalvestraAudioProcessor& p)
    : noteNumber (note),
      processor (p),
      noteLabel ({}, getNoteName (note))
{
    addAndMakeVisible (noteLabel);

    for (int field = 0; field < numFields; ++field)
    {
        fields[(size_t) field] = std::make_unique<NoteValueField> (field);
        addAndMakeVisible (*fields[(size_t) field]);
    }

    // Captions are given their text when they are made; a label's later change of text posts a message.
    for (int i = 0; i < numCaptions; ++i)
    {
        // The loop runs one past the fields: indexes below numFields take their caption from the
        // parameter table, and the last one is the closing percent sign.
        const juce::String text = i < numFields ? halvestra::paramInfoTable[(size_t) i].caption : "%";
        captionLabels[(size_t) i] = std::make_unique<juce::Label> (juce::String(), text);
        addAndMakeVisible (*captionLabels[(size_t) i]);
    }

    // Added without being made visible, so a new row starts with its numbers; showsCurve reads
    // this visibility, and no separate flag is kept.
    addChildComponent (curve);
    bindNote (note);
}

void NoteEditorComponent::showNote (int note)
{
    if (note != noteNumber)
    {
        bindNote (note);
        return;
    }

    // The same note again keeps its name, colours and parameters; only its values are read afresh.
    const auto scale = processor.getVelocityScale();

    // Binding the same parameter again rewrites the text, so an uncommitted entry is lost here; it
    // also applies a changed velocity scale.
    for (auto& field : fields)
        field->bind (field->getParameter(), scale);

    repaint();
}

void NoteEditorComponent::bindNote (int note)
{
    noteNumber = note;
    noteLabel.setText (getNoteName (noteNumber), juce::dontSendNotification);
    noteLabel.setTooltip (getDrumName (noteNumber));

    const auto scale = processor.getVelocityScale();

    for (int field = 0; field < numFields; ++field)
    {
        const auto id = halvestra::makeNoteParameterId (noteNumber, field);
        // An id that is unknown or not an integer parameter gives null, and the field then shows 0
        // and writes nothing.
        getField (field).bind (dynamic_cast<juce::AudioParameterInt*> (processor.getParameterTree().getParameter (id)),
                               scale);
    }

    const auto textColour = isBlackKeyRow() ? juce::Colours::whitesmoke : juce::Colours::darkgrey;

    for (auto& caption : captionLabels)
    {
        caption->setColour (juce::Label::textColourId, textColour);
        caption->setTooltip (getTooltipForLabel (caption->getText(), noteNumber));
    }

    curve.setTextColour (textColour);

    repaint();
}

NoteEditorComponent::~NoteEditorComponent() = default;

juce::String NoteEditorComponent::getNoteName (int note)
{
    static const char* const names[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    // Note 36 gives index 0 and 36 / 12 - 2 = 1, so "C1". Adding 12 before the second remainder
    // keeps the index within 0 to 11 for a negative note too.
    return juce::String (names[((note % 12) + 12) % 12]) + juce::String (note / 12 - 2);
}

juce::String NoteEditorComponent::getTooltipForLabel (const juce::String& caption, int note)
{
    for (const auto& info : halvestra::paramInfoTable)
        if (caption == info.caption)
            return juce::String (info.tooltip) + (info.tooltipNamesTheNote ? juce::String (note) : juce::String());

    return {};
}

juce::String NoteEditorComponent::getDrumName (int note)
{
    return juce::MidiMessage::getRhythmInstrumentName (note);
}

bool NoteEditorComponent::isBlackKeyRow() const
{
    return getNoteName (noteNumber).containsChar ('#');
}

void NoteEditorComponent::commitPendingEntries()
{
    for (auto& field : fields)
        if (field->hasPendingEntry())
            field->commitField();
}

void NoteEditorComponent::showCurrentValues()
{
    for (auto& field : fields)
        field->showCurrentValue();
}

void NoteEditorComponent::setShowsCurve (bool shows)
{
    if (shows == showsCurve())
        return;

    // Committed before the fields are hidden, so that the curve is drawn from what the user typed.
    commitPendingEntries();

    for (auto& field : fields)
    {
        if (shows && field->hasKeyboardFocus (false))
            field->giveAwayKeyboardFocus();

        field->setVisible (! shows);
    }

    for (auto& caption : captionLabels)
        caption->setVisible (! shows);

    curve.setVisible (shows);
}

// Reads the parameters and not the text, so an uncommitted entry does not count. A field without a
// parameter leaves the default in GuiParams.
GuiParams NoteEditorComponent::readSettings() const
{
    GuiParams settings;

    for (int field = 0; field < numFields; ++field)
        if (const auto* parameter = fields[(size_t) field]->getParameter())
            halvestra::fieldOf (settings, field) = parameter->get();

    return settings;
}

void NoteEditorComponent::paint (juce::Graphics& g)
{
    const auto blackKey = isBlackKeyRow();
    g.fillAll (blackKey ? juce::Colours::dimgrey : juce::Colours::whitesmoke);
    // A parent paints before its children, so the label is drawn in this colour in the same pass.
    noteLabel.setColour (juce::Label::textColourId, blackKey ? juce::Colours::whitesmoke : juce::Colours::darkgrey);
}

void NoteEditorComponent::resized()
{
    const auto y = (getHeight() - childHeight) / 2;
    noteLabel.setBounds (10, y, 60, childHeight);

    const auto captionWidth = [] (const juce::Label& caption)
    { return (int) halvestra::editor::stringWidth (caption.getFont(), caption.getText()) + 10; };

    auto x = 60;

    for (int i = 0; i < numFields; ++i)
    {
        auto& caption = getCaption (i);
        const auto w = captionWidth (caption);
        caption.setBounds (x, y, w, childHeight);
        x += w;
        getField (i).setBounds (x, y, fieldWidth, childHeight);
        x += fieldWidth;
    }

    auto& percent = getCaption (numFields);
    percent.setBounds (x, y, captionWidth (percent), childHeight);

    // Shares the area of the fields and captions, since only one of the two is visible at a time.
    curve.setBounds (getLocalBounds().withTrimmedLeft (60).withTrimmedRight (6));
}
