/*
 * Shows one page of twelve notes, a row for each with nine editable numbers, and carries what is
 * typed into the processor's parameters. A row fills its fields when it is built, and a field
 * commits when it loses the focus: its text is parsed, checked against the range, stored and shown
 * again. A page change, a selector change or a preset load reaches the screen by rebuilding all
 * rows. The column table, a row's field array and the per-note parameter table share one index, so
 * their orders must agree.
 */
#include "PluginEditor.h"

#include <cmath>
#include <limits>

namespace
{
    const auto darkgrey = juce::Colours::darkgrey;
    const auto whitesmoke = juce::Colours::whitesmoke;
    const auto dimgrey = juce::Colours::dimgrey;

    constexpr int rowHeight = 40;
    constexpr int rowGap = 1;
    constexpr int childHeight = 24;
    constexpr int fieldWidth = 40;

    struct Column
    {
        const char* caption;
        const char* tooltip;
        // Velocity columns are converted between the stored range of 0 to 127 and the chosen
        // scale; the others show the stored number as it is.
        bool isVelocity;
    };

    // One column per field, in row order; the "%" caption closes the row.
    constexpr std::array<Column, NoteEditorComponent::numFields> columns {{
        { "HV",   "High Velocity for note ",          true },
        { "HD",   "High Delay time (-150~150 ms)",    false },
        { "CV",   "Center Velocity",                  true },
        { "CD",   "Center Delay time (-150~150 ms)",  false },
        { "LV",   "Low Velocity",                     true },
        { "LD",   "Low Delay time (-150~150 ms)",     false },
        { "max",  "Max Randomize time (-150~150 ms)", false },
        { "min",  "Min Randomize time (-150~150 ms)", false },
        { "GAIN", "Delay Gain (0~300%)",              false },
    }};

    // Index of the "CV" column above; it has to follow that column if the order changes.
    constexpr int centerVelocityField = 2;
}

//==============================================================================
namespace halvestra::editor
{
    // JUCE 8 builds fonts from FontOptions, earlier versions straight from height and style; both
    // branches take the same two values.
    juce::Font makeFont (float height, bool bold)
    {
        const auto style = bold ? juce::Font::bold : juce::Font::plain;
       #if JUCE_MAJOR_VERSION >= 8
        return juce::Font (juce::FontOptions (height, style));
       #else
        return juce::Font (height, style);
       #endif
    }

    float stringWidth (const juce::Font& font, const juce::String& text)
    {
       #if JUCE_MAJOR_VERSION >= 8
        return juce::GlyphArrangement::getStringWidth (font, text);
       #else
        return font.getStringWidthFloat (text);
       #endif
    }

    // Converts a stored velocity to the chosen scale for display after a commit or a rejected
    // entry. At scale 100 a stored 100 gives 78.7 and shows as 79; at scale 127 rounding brings
    // back the stored number even if the division was inexact.
    int shownVelocity (int storedVelocity, int scale)
    {
        return juce::roundToInt (((float) storedVelocity / 127.0f) * (float) scale);
    }

    // The same conversion with the factor worked out first. At scale 127 the factor is exactly 1,
    // so the stored number passes through unchanged.
    int shownVelocityAtRowConstruction (int storedVelocity, int scale)
    {
        return juce::roundToInt (((float) scale / 127.0f) * (float) storedVelocity);
    }

    // Keeps a centre velocity round across the two scales when a row is built. A stored 100 would
    // show as 79 at scale 100 and is shown as 80; a typed 80 is stored as 102 (101.6 rounded),
    // which is shown as 100 at scale 127. Every other number passes unchanged, and only the
    // display is touched, not the parameter.
    int replaceCenterVelocity (int shown)
    {
        if (shown == 79)
            return 80;

        if (shown == 102)
            return 100;

        return shown;
    }

    // Turns a field's text into the number to store, not yet checked against the field's range.
    // With scale 100, a typed "80" becomes 80 / 100 * 127 = 101.6 and is stored as 102. Text that
    // doesn't start with a number reads as 0, so it counts as a typed zero.
    int committedValue (const juce::String& typedText, bool isVelocity, int scale)
    {
        auto typed = typedText.getFloatValue();

        if (isVelocity)
            typed = typed / (float) scale * 127.0f;

        // Far outside every range: rejected by every field, without an overflowing conversion.
        if (! std::isfinite (typed) || std::abs (typed) > 1.0e6f)
            return std::numeric_limits<int>::min();

        // Delays are whole milliseconds too: a typed 12.7 becomes 13.
        return juce::roundToInt (typed);
    }

    // Both ends of the range are allowed. The value is the stored one, after conversion from the
    // velocity scale, so the same limits hold at either scale.
    bool isAccepted (int fieldIndex, int value)
    {
        const auto& info = halvestra::paramInfoTable[(size_t) fieldIndex];
        return value >= info.min && value <= info.max;
    }

    // The mark depends on the component name that setupSelector() gives, so renaming a selector
    // there without changing it here makes it show "DEF".
    juce::String selectorMark (const juce::String& componentName)
    {
        if (componentName == "velocityScaleSelector")
            return "%";

        if (componentName == "c1ModeSelector")
            return "C1";

        return "DEF";
    }

    // Octaves 0 to 9 start at multiples of twelve. Octave 10 would start at 120 and run to 131,
    // past the last MIDI note, so it starts at 116 and ends at 127; notes 116 to 119 therefore
    // appear on pages 9 and 10 alike.
    int pageBaseNote (int octave)
    {
        return octave >= 10 ? 116 : 12 * octave;
    }
}

using namespace halvestra::editor;

//==============================================================================
CustomLookAndFeel::~CustomLookAndFeel() = default;

// Paints the selector as a small rounded button with a fixed mark instead of JUCE's usual arrow.
// The mark is centred in the button area that JUCE passes in, not in the whole box.
void CustomLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool,
                                      int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox& box)
{
    constexpr float cornerSize = 6.0f;

    g.setColour (whitesmoke);
    g.fillRoundedRectangle (0.0f, 0.0f, (float) width, (float) height, cornerSize);

    g.setColour (box.findColour (juce::ComboBox::outlineColourId));
    // Inset by half a pixel so that the one-pixel line falls on whole pixels and stays inside the
    // bounds.
    g.drawRoundedRectangle (0.5f, 0.5f, (float) width - 1.0f, (float) height - 1.0f, cornerSize, 1.0f);

    const auto mark = selectorMark (box.getName());
    const auto font = makeFont (14.0f, true);
    g.setFont (font);
    g.setColour (darkgrey);

    // Rounded up, so the rectangle is never narrower than the text drawn in it.
    const auto textWidth = (int) std::ceil (stringWidth (font, mark));
    const auto fontHeight = font.getHeight();
    const auto x = buttonX + (int) ((float) (buttonW - textWidth) * 0.5f);
    const auto y = buttonY + (int) (((float) buttonH - fontHeight) * 0.5f);

    g.drawText (mark, juce::Rectangle<int> (x, y, textWidth, (int) fontHeight), juce::Justification::centred, false);
}

juce::Font CustomLookAndFeel::getComboBoxFont (juce::ComboBox&)
{
    return makeFont (12.0f);
}

//==============================================================================
NoteEditorComponent::NoteEditorComponent (int note, HalvestraAudioProcessor& p)
    : noteNumber (note), processor (p)
{
    // The order is that of the column table and of the parameter index: the loop below uses one
    // number to choose the editor, its parameter id, its range and whether it is a velocity.
    fields = { &highVEditor, &highDEditor, &centerVEditor, &centerDEditor, &lowVEditor, &lowDEditor,
               &maxMsEditor, &minMsEditor, &delayGainEditor };

    noteLabel.setText (getNoteName (noteNumber), juce::dontSendNotification);
    addAndMakeVisible (noteLabel);

    const auto scale = processor.getVelocityScale();

    for (int field = 0; field < numFields; ++field)
    {
        const auto parameterId = halvestra::makeNoteParameterId (noteNumber, field);
        const auto* parameter = findIntParameter (parameterId);
        // Without a matching parameter the row still builds, showing 0 in that field.
        const auto stored = parameter != nullptr ? parameter->get() : 0;
        const auto isVelocity = columns[(size_t) field].isVelocity;

        auto shown = isVelocity ? shownVelocityAtRowConstruction (stored, scale) : stored;

        if (field == centerVelocityField)
            shown = replaceCenterVelocity (shown);

        // The validator captures the field index by value, because it runs long after this loop
        // has ended.
        setupEditor (*fields[(size_t) field], juce::String (shown), parameterId, makeParameterSetter (parameterId),
                     [field] (int value) { return isAccepted (field, value); }, isVelocity);
    }

    const auto textColour = isBlackKeyRow() ? whitesmoke : darkgrey;

    // One caption more than there are fields: the last is the "%" that closes the row.
    for (int i = 0; i < numCaptions; ++i)
    {
        auto& caption = captionLabels[(size_t) i];
        const juce::String text = i < numFields ? columns[(size_t) i].caption : "%";
        caption.setText (text, juce::dontSendNotification);
        caption.setColour (juce::Label::textColourId, textColour);
        caption.setTooltip (getTooltipForLabel (text, noteNumber));
        addAndMakeVisible (caption);
    }

    for (auto* field : fields)
        applyTextEditorColors (*field);
}

NoteEditorComponent::~NoteEditorComponent() = default;

// Counts octaves so that note 0 is C-2, note 60 is C3 and note 127 is G8. The "#" in a name is
// also what isBlackKeyRow() looks for, so the spelling of sharps matters beyond the label.
juce::String NoteEditorComponent::getNoteName (int note)
{
    static const char* const names[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    return juce::String (names[((note % 12) + 12) % 12]) + juce::String (note / 12 - 2);
}

juce::String NoteEditorComponent::getTooltipForLabel (const juce::String& caption, int note)
{
    for (const auto& column : columns)
    {
        if (caption == column.caption)
        {
            // Only this tooltip names its note, counted from one: the row of note 60 says 61.
            if (caption == "HV")
                return column.tooltip + juce::String (note + 1);

            return column.tooltip;
        }
    }

    // Reached by the closing "%", which has no column and so gets no tooltip.
    return {};
}

bool NoteEditorComponent::isBlackKeyRow() const
{
    return getNoteName (noteNumber).containsChar ('#');
}

void NoteEditorComponent::paint (juce::Graphics& g)
{
    const auto blackKey = isBlackKeyRow();
    g.fillAll (blackKey ? dimgrey : whitesmoke);
    noteLabel.setColour (juce::Label::textColourId, blackKey ? whitesmoke : darkgrey);
}

void NoteEditorComponent::resized()
{
    // Centres the children in the row: with a height of 40 they start at 8.
    const auto y = (getHeight() - childHeight) / 2;
    noteLabel.setBounds (10, y, 60, childHeight);

    const auto captionWidth = [] (const juce::Label& caption)
    {
        return (int) stringWidth (caption.getFont(), caption.getText()) + 10;
    };

    // Lays captions and fields out from left to right, each caption as wide as its text plus ten
    // pixels. The captions are the same in every row, so the columns line up down the page without
    // sharing any positions.
    auto x = 60;

    for (int i = 0; i < numFields; ++i)
    {
        auto& caption = captionLabels[(size_t) i];
        const auto w = captionWidth (caption);
        caption.setBounds (x, y, w, childHeight);
        x += w;
        fields[(size_t) i]->setBounds (x, y, fieldWidth, childHeight);
        x += fieldWidth;
    }

    auto& percent = captionLabels[numFields];
    percent.setBounds (x, y, captionWidth (percent), childHeight);
}

// Gives nullptr both for an unknown id and for a parameter that isn't an integer one, as the cast
// of a null pointer is null; callers test for it.
juce::AudioParameterInt* NoteEditorComponent::findIntParameter (const juce::String& parameterId) const
{
    return dynamic_cast<juce::AudioParameterInt*> (processor.getParameterTree().getParameter (parameterId));
}

std::function<void (int)> NoteEditorComponent::makeParameterSetter (const juce::String& parameterId)
{
    // Captures the row itself and looks the parameter up at each call, so the setter must not
    // outlive the row. The host is given normalised values, hence the conversion to 0..1.
    return [this, parameterId] (int value)
    {
        if (auto* parameter = findIntParameter (parameterId))
            parameter->setValueNotifyingHost (parameter->convertTo0to1 ((float) value));
    };
}

void NoteEditorComponent::setupEditor (juce::TextEditor& editor, const juce::String& initialText, const juce::String& parameterId,
                                       std::function<void (int)> setter, std::function<bool (int)> validator, bool isVelocity)
{
    // Text already in the editor is kept; the initial text only fills an empty one.
    if (editor.isEmpty())
        editor.setText (initialText, juce::dontSendNotification);

    addAndMakeVisible (editor);

    // The one place from which commitField() is called. The setter and validator are copied into
    // the callback because the arguments are gone by the time the focus leaves; the editor can be
    // held by reference as it belongs to this row.
    editor.onFocusLost = [this, &editor, parameterId, setter, validator, isVelocity]
    {
        commitField (editor, parameterId, setter, validator, isVelocity);
    };
}

void NoteEditorComponent::applyTextEditorColors (juce::TextEditor& editor)
{
    editor.setColour (juce::TextEditor::backgroundColourId, darkgrey);
}

// Parses and checks the text, then either restores the stored value or stores the new one. Either
// way the field ends up showing a stored value in the present scale, unless a rejected entry has
// no parameter to read back from.
void NoteEditorComponent::commitField (juce::TextEditor& editor, const juce::String& parameterId,
                                       const std::function<void (int)>& setter, const std::function<bool (int)>& validator,
                                       bool isVelocity)
{
    // The 127 for other fields is only a filler, as committedValue() reads the scale for
    // velocities alone.
    const auto value = committedValue (editor.getText(), isVelocity, isVelocity ? processor.getVelocityScale() : 127);

    if (! validator (value))
    {
        // The rejected text is replaced by what the parameter still holds, and neither the
        // parameter nor the host hears of it.
        if (auto* parameter = findIntParameter (parameterId))
        {
            const auto stored = parameter->get();
            const auto shown = isVelocity ? shownVelocity (stored, processor.getVelocityScale()) : stored;
            editor.setText (juce::String (shown), juce::dontSendNotification);
        }

        return;
    }

    if (auto* parameter = findIntParameter (parameterId))
    {
        if (parameter->get() != value)
            parameter->setValueNotifyingHost (parameter->convertTo0to1 ((float) value));

        processor.rebuildGuiParamsByNote();
    }

    setter (value);

    // Shows the value as stored, not as typed. At scale 100 a whole number survives the round
    // trip, 80 being stored as 102 and shown as 80 again, while a typed 79.6 is stored as 101 and
    // comes back as 80.
    const auto shown = isVelocity ? shownVelocity (value, processor.getVelocityScale()) : value;
    editor.setText (juce::String (shown), juce::dontSendNotification);
}

//==============================================================================
CustomLookAndFeel HalvestraAudioProcessorEditor::customLookAndFeel;

HalvestraAudioProcessorEditor::HalvestraAudioProcessorEditor (HalvestraAudioProcessor& p)
    : AudioProcessorEditor (p), ownerProcessor (p)
{
    // Calls resized() at once, while there are no rows yet; the row loop there simply has nothing
    // to place.
    setSize (720, 540);

    // A click on the window's background takes the focus, which commits a field being edited.
    setWantsKeyboardFocus (true);

    setupButton (octaveUpButton);
    setupButton (octaveDownButton);
    octaveUpButton.onClick = [this] { octaveUpButtonClicked(); };
    octaveDownButton.onClick = [this] { octaveDownButtonClicked(); };

    setupButton (saveButton);
    setupButton (loadButton);
    const auto presetFolder = getPresetFolder();
    saveButton.onClick = [this, presetFolder] { startSave (presetFolder); };
    loadButton.onClick = [this, presetFolder] { startLoad (presetFolder); };

    // The parameter id ties the selector to its choice; the name decides which mark the look and
    // feel draws on it.
    setupSelector (velocityScaleSelector, "velocityScaleSelector", { "velocity scale 127", "velocity scale 100" },
                   "velocityScaleChoice", velocityScaleAttachment);
    setupSelector (c1ModeSelector, "c1ModeSelector", { "C1 mode OFF", "C1 mode ON" },
                   "c1ModeChoice", c1ModeAttachment);

    // Shows the captions' tooltips after the pointer has rested for 1000 milliseconds.
    tooltipWindow = std::make_unique<juce::TooltipWindow> (this, 1000);

    auto titleFont = makeFont (14.0f);
    titleFont.setExtraKerningFactor (0.2f);
    titleLabel.setText (":::: Halvestra ::::", juce::dontSendNotification);
    titleLabel.setFont (titleFont);
    titleLabel.setColour (juce::Label::textColourId, whitesmoke);
    titleLabel.setJustificationType (juce::Justification::centred);
    addAndMakeVisible (titleLabel);

    presetMessage.setColour (juce::Label::backgroundColourId, whitesmoke);
    presetMessage.setColour (juce::Label::textColourId, darkgrey);
    presetMessage.setJustificationType (juce::Justification::centred);
    // Added without being shown; showPresetMessage() makes it visible. Being added after the
    // title, it lies on top of it, and its background covers the title's text.
    addChildComponent (presetMessage);

    updateNoteEditors();
    resized();
}

HalvestraAudioProcessorEditor::~HalvestraAudioProcessorEditor()
{
    // An attachment detaches itself from its selector, so it goes before the selectors do.
    velocityScaleAttachment.reset();
    c1ModeAttachment.reset();
}

void HalvestraAudioProcessorEditor::setupButton (juce::TextButton& button)
{
    button.setColour (juce::TextButton::buttonColourId, whitesmoke);
    button.setColour (juce::TextButton::textColourOffId, darkgrey);
    addAndMakeVisible (button);
}

// Expects at least two items, in the order of the parameter's choices, since the attachment maps
// the choice to an item's position.
void HalvestraAudioProcessorEditor::setupSelector (juce::ComboBox& selector, const juce::String& name, const juce::StringArray& items,
                                                   const juce::String& parameterId,
                                                   std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment>& attachment)
{
    selector.setName (name);
    // Item ids start at 1 because a ComboBox uses 0 for "nothing selected".
    selector.addItem (items[0], 1);
    selector.addItem (items[1], 2);
    // The selector doesn't own the look and feel; one static object serves both selectors and
    // outlives the window.
    selector.setLookAndFeel (&customLookAndFeel);
    selector.setSize (30, 30);
    addAndMakeVisible (selector);

    // Made after the items are added, so that it has an entry to select for the parameter's
    // present value.
    attachment = std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment> (ownerProcessor.getParameterTree(),
                                                                                            parameterId, selector);

    // Set only now, so that the attachment's first selection does not rebuild the rows.
    selector.onChange = [this]
    {
        // JUCE tells a box's listeners, the attachment among them, before it calls onChange, so
        // the parameter already has the new choice when the rows are rebuilt.
        updateNoteEditors();
        resized();
    };
}

void HalvestraAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (darkgrey);
}

void HalvestraAudioProcessorEditor::resized()
{
    octaveUpButton.setBounds (10, 10, 30, 30);
    octaveDownButton.setBounds (50, 10, 30, 30);
    velocityScaleSelector.setBounds (90, 10, 30, 30);
    c1ModeSelector.setBounds (130, 10, 30, 30);
    saveButton.setBounds (170, 10, 40, 30);
    loadButton.setBounds (220, 10, 40, 30);
    titleLabel.setBounds (260, 10, 460, 30);
    presetMessage.setBounds (270, 12, 440, 26);

    // Rows are stacked upwards from the bottom, the lowest note at the foot. In a window 540 high,
    // row 0 starts at 500 and row 11 at 500 - 41 * 11 = 49, just below the controls, which end at
    // 40.
    for (int i = 0; i < noteEditors.size(); ++i)
        noteEditors[i]->setBounds (0, getHeight() - rowHeight - (rowHeight + rowGap) * i, getWidth(), rowHeight);
}

// Replaces the whole page with new rows that read the parameters afresh. It serves every change
// that could leave the shown numbers out of date, so pointers to rows must not be kept across a
// call.
void HalvestraAudioProcessorEditor::updateNoteEditors()
{
    // Every row leaves the window before any is destroyed, so a field that holds
    // the focus commits while all rows still exist.
    for (auto* row : noteEditors)
        removeChildComponent (row);

    noteEditors.clear();

    const auto baseNote = pageBaseNote (currentOctave);

    for (int i = 0; i < 12; ++i)
    {
        // The array owns the rows and deletes them on the next clear(); the pointer it returns is
        // only for adding the row to the window.
        auto* row = noteEditors.add (std::make_unique<NoteEditorComponent> (baseNote + i, ownerProcessor));
        addAndMakeVisible (row);
    }

    resized();
}

void HalvestraAudioProcessorEditor::octaveUpButtonClicked()
{
    // Stops at octave 10, the shortened last page; a click there still rebuilds the rows.
    if (currentOctave <= 9)
        ++currentOctave;

    updateNoteEditors();
}

void HalvestraAudioProcessorEditor::octaveDownButtonClicked()
{
    // Keeps the octave from going below 0, so the first page starts at note 0.
    if (currentOctave >= 1)
        --currentOctave;

    updateNoteEditors();
}

//==============================================================================
juce::File HalvestraAudioProcessorEditor::getPresetFolder()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getChildFile ("Halvestra/Presets");
}

void HalvestraAudioProcessorEditor::startSave (const juce::File& folder)
{
    presetMessage.setVisible (false);

    if (! folder.isDirectory())
        folder.createDirectory();

    // Kept in a member so that the chooser outlives this method while the user decides; the next
    // save replaces it.
    saveChooser = std::make_unique<juce::FileChooser> ("Save Preset", folder, "*.preset", true, false, nullptr);
    launchChooser (*saveChooser, juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles,
                   [this] (const juce::FileChooser& chooser) { presetChosenForSave (chooser.getResult()); });
}

void HalvestraAudioProcessorEditor::startLoad (const juce::File& folder)
{
    presetMessage.setVisible (false);

    loadChooser = std::make_unique<juce::FileChooser> ("Load Preset", folder, "*.preset", true, false, nullptr);
    launchChooser (*loadChooser, juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                   [this] (const juce::FileChooser& chooser) { presetChosenForLoad (chooser.getResult()); });
}

// Writes the processor's state to the chosen file, in the same form that presetChosenForLoad()
// passes back to it.
void HalvestraAudioProcessorEditor::presetChosenForSave (const juce::File& file)
{
    // An empty file is what the chooser returns when the dialog is cancelled.
    if (file == juce::File())
        return;

    presetMessage.setVisible (false);
    juce::MemoryBlock state;
    ownerProcessor.getStateInformation (state);

    // Written aside and then moved over the target: a failed save leaves any
    // earlier preset of that name whole.
    juce::TemporaryFile temporary (file);
    // The move is tried only if the write succeeded, so an incomplete temporary file never
    // replaces the target.
    const auto saved = temporary.getFile().replaceWithData (state.getData(), state.getSize())
                       && temporary.overwriteTargetFileWithTemporary();

    if (! saved)
        showPresetMessage ("Could not save " + file.getFileName());
}

void HalvestraAudioProcessorEditor::presetChosenForLoad (const juce::File& file)
{
    // Covers a cancelled dialog as well as a name with no file behind it; both leave the processor
    // and the rows alone.
    if (! file.existsAsFile())
        return;

    presetMessage.setVisible (false);
    juce::MemoryBlock data;
    const auto read = file.loadFileAsData (data);
    // The order of the tests matters: the size is checked before it is narrowed to int, and the
    // data is parsed only if it was read. The processor is given the state only once it has
    // parsed, so a foreign file leads to the message instead.
    const auto isPreset = read && data.getSize() <= (size_t) std::numeric_limits<int>::max()
                          && halvestra::readStateXml (data.getData(), (int) data.getSize()) != nullptr;

    if (isPreset)
        ownerProcessor.setStateInformation (data.getData(), (int) data.getSize());
    else
        showPresetMessage (file.getFileName() + " is not a Halvestra preset");

    updateNoteEditors();
}

// The message stays until a new save or load is started or a chosen file is handled, each of which
// hides it first.
void HalvestraAudioProcessorEditor::showPresetMessage (const juce::String& text)
{
    presetMessage.setText (text, juce::dontSendNotification);
    presetMessage.setVisible (true);
}
