/*
 * Runs the plug-in's window: a tool bar above a page of twelve note rows, with a learn panel that
 * can cover the rows. The rows are made on the first showPage and afterwards only bound to other
 * notes when the octave changes. Typed values reach the processor's parameters through
 * commitPendingEntries, which has to run before anything rebinds the rows, saves the state or
 * replaces it. In the other direction a timer polls the parameters, so that host changes appear in
 * the fields and curves. Presets and takes arrive through file choosers whose callbacks come back
 * into the editor.
 */
#include "PluginEditor.h"
#include "Fonts.h"
#include "PresetFiles.h"
#include "ToolBarButtons.h"
#include "model/DelayModel.h"
#include "model/TimeStamp.h"
#include "plugin/PluginProcessor.h"

#include <cmath>

namespace
{
    // Twelve rows of 40 with eleven gaps of 1 take 491 pixels, which leaves 49 of the window's 540
    // for the tool bar. The layout in resized depends on this sum.
    constexpr int rowHeight = 40;
    constexpr int rowGap = 1;
    constexpr int notesPerPage = 12;
}

// setLookAndFeel does not take ownership, so this object has to outlive the controls that are
// given it. Being static, it is shared by all open editors.
CustomLookAndFeel HalvestraAudioProcessorEditor::customLookAndFeel;

HalvestraAudioProcessorEditor::HalvestraAudioProcessorEditor (HalvestraAudioProcessor& p)
    : AudioProcessorEditor (p),
      ownerProcessor (p)
{
    // This calls resized at once, before any row or the learn panel exists; the loop over the rows
    // and the null check there allow for that.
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

    setupSelector (velocityScaleSelector, "velocityScaleSelector",
                   { "velocity scale " + juce::String (halvestra::velocityScaleOff),
                     "velocity scale " + juce::String (halvestra::velocityScaleOn) },
                   halvestra::velocityScaleChoiceId, velocityScaleAttachment);
    setupSelector (c1ModeSelector, "c1ModeSelector", { "C1 mode OFF", "C1 mode ON" }, halvestra::c1ModeChoiceId,
                   c1ModeAttachment);

    // Waits 1000 ms before a tip shows. With the editor as its parent, tips are drawn inside the
    // plug-in's window.
    tooltipWindow = std::make_unique<juce::TooltipWindow> (this, 1000);

    auto titleFont = halvestra::editor::makeFont (14.0f);
    titleFont.setExtraKerningFactor (0.2f);
    titleLabel.setFont (titleFont);
    titleLabel.setColour (juce::Label::textColourId, juce::Colours::whitesmoke);
    titleLabel.setJustificationType (juce::Justification::centred);
    addAndMakeVisible (titleLabel);
    addAndMakeVisible (syncControls);
    addAndMakeVisible (repeatControls);

    curvesToggle.setName ("curvesToggle");
    curvesToggle.setClickingTogglesState (true);
    colourAsToolBarToggle (curvesToggle);
    curvesToggle.setLookAndFeel (&customLookAndFeel);
    curvesToggle.setTooltip ("Curves: each note's offset against velocity, as the plug-in plays it (breakpoints, "
                             "gain, and the band of its random range), on one scale for the page. Off: the numbers.");
    // Brings back the view that the processor remembers from showCurves. It is set silently and
    // before the first page is built.
    curvesToggle.setToggleState (p.getEditorNotesView() == HalvestraAudioProcessor::NotesView::curves,
                                 juce::dontSendNotification);
    curvesToggle.onClick = [this] { showCurves (curvesToggle.getToggleState()); };
    addAndMakeVisible (curvesToggle);

    learnButton.setName ("learnButton");
    colourAsToolBarToggle (learnButton);
    learnButton.setLookAndFeel (&customLookAndFeel);
    learnButton.setTooltip ("Learn a feel from one or more played MIDI takes (or drop them onto the window): "
                            "each drum's offset against velocity, measured against a grid or an on-grid part.");
    learnButton.onClick = [this] { startLearn(); };
    addAndMakeVisible (learnButton);

    // Looked up once and kept, because refreshCurves reads them on each timer tick in the curves
    // view. A parameter that is not found stays null and is skipped there.
    for (int field = 0; field < halvestra::numParamsPerNote; ++field)
        c1NoteParameters[(size_t) field] = dynamic_cast<juce::AudioParameterInt*> (
            p.getParameterTree().getParameter (halvestra::makeNoteParameterId (halvestra::c1Note, field)));

    presetMessage.setColour (juce::Label::backgroundColourId, juce::Colours::whitesmoke);
    presetMessage.setColour (juce::Label::textColourId, juce::Colours::darkgrey);
    presetMessage.setJustificationType (juce::Justification::centred);
    addChildComponent (presetMessage);

    // No rows exist yet, so there is nothing to commit and showPage creates them. It comes after
    // the selectors, the toggle and the C1 parameters because the page's curves may need them.
    updateNoteEditors();
    resized();

    startTimerHz (refreshesPerSecond);
}

HalvestraAudioProcessorEditor::~HalvestraAudioProcessorEditor()
{
    // The order matters: no tick may reach a half-closed editor, the panel holds callbacks into
    // this object, and the rows must still exist for their last entries to be committed.
    stopTimer();
    learnPanel.reset();
    commitPendingEntries();

    // An attachment detaches itself from its selector, so it goes before the selectors do.
    velocityScaleAttachment.reset();
    c1ModeAttachment.reset();
}

void HalvestraAudioProcessorEditor::setupButton (juce::TextButton& button)
{
    button.setColour (juce::TextButton::buttonColourId, juce::Colours::whitesmoke);
    button.setColour (juce::TextButton::textColourOffId, juce::Colours::darkgrey);
    button.setLookAndFeel (&customLookAndFeel);
    addAndMakeVisible (button);
}

// Fills a two-choice selector and ties it to its parameter; the caller owns the attachment and
// resets it before the selector goes.
void HalvestraAudioProcessorEditor::setupSelector (
    juce::ComboBox& selector, const juce::String& name, const juce::StringArray& items, const juce::String& parameterId,
    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment>& attachment)
{
    selector.setName (name);
    // Item ids start at 1 because a ComboBox takes 0 to mean that nothing is selected.
    selector.addItem (items[0], 1);
    selector.addItem (items[1], 2);
    selector.setLookAndFeel (&customLookAndFeel);
    selector.setSize (30, 30);
    addAndMakeVisible (selector);

    // The items have to be in place first: the attachment selects the parameter's current choice
    // as soon as it is made.
    attachment = std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment> (
        ownerProcessor.getParameterTree(), parameterId, selector);

    // Set only now, so that the attachment's first selection does not rebuild the rows.
    selector.onChange = [this]
    {
        updateNoteEditors();
        resized();
    };
}

void HalvestraAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::darkgrey);
}

// Lays out the tool bar from fixed positions on the left and from the measured title text on the
// right, then the panel and the rows.
void HalvestraAudioProcessorEditor::resized()
{
    octaveUpButton.setBounds (10, 10, 30, 30);
    octaveDownButton.setBounds (50, 10, 30, 30);
    velocityScaleSelector.setBounds (90, 10, 30, 30);
    c1ModeSelector.setBounds (130, 10, 30, 30);
    saveButton.setBounds (170, 10, 40, 30);
    loadButton.setBounds (220, 10, 40, 30);
    titleLabel.setBounds (260, 10, 460, 30);

    // The sync controls sit left of the centred title's text, the curves toggle and the repeat
    // controls right of it; a warning or a preset message covers the text while it shows.
    const auto title = titleTextRange();
    const auto curvesLeft = title.getEnd() + 3;
    curvesToggle.setBounds (curvesLeft, 10, 46, 30);
    // The width is worked out from the left edge so that the controls end at 710, 10 pixels short
    // of the window's right side.
    repeatControls.setBounds (curvesLeft + 49, 10, 710 - (curvesLeft + 49), 30);
    // The button is normally 42 wide, from 45 to 3 pixels left of the title text. If the sync
    // controls reach further than that, its left edge moves right and it becomes narrower.
    const auto learnLeft = juce::jmax (270 + SyncControls::controlsWidth + 3, title.getStart() - 45);
    learnButton.setBounds (learnLeft, 10, title.getStart() - 3 - learnLeft, 30);
    const auto messageLeft = learnButton.getRight() + 3;
    syncControls.setBounds (270, 10, curvesLeft - 3 - 270, 30);
    // Measured from the sync controls' own left edge, which stands at 270 in the window.
    syncControls.setWarningStart (messageLeft - 270);
    presetMessage.setBounds (messageLeft, 12, curvesLeft - 3 - messageLeft, 26);

    if (learnPanel != nullptr)
        learnPanel->setBounds (0, 49, getWidth(), getHeight() - 49);

    // Row 0, the page's lowest note, stands at the bottom with its top at 500. Each further row is
    // 41 higher, so row 11 starts at 540 - 40 - 451 = 49, level with the learn panel.
    for (int i = 0; i < noteEditors.size(); ++i)
        noteEditors[i]->setBounds (0, getHeight() - rowHeight - (rowHeight + rowGap) * i, getWidth(), rowHeight);
}

// Gives the horizontal extent of the title's drawn text, not of its much wider label, so that the
// controls can stand close to it.
juce::Range<int> HalvestraAudioProcessorEditor::titleTextRange() const
{
    // Laid out as the label draws it.
    const auto area = titleLabel.getBorderSize().subtractedFrom (titleLabel.getBounds()).toFloat();
    juce::GlyphArrangement glyphs;
    glyphs.addFittedText (titleLabel.getFont(), titleLabel.getText(), area.getX(), area.getY(), area.getWidth(),
                          area.getHeight(), titleLabel.getJustificationType(), 1);
    const auto box = glyphs.getBoundingBox (0, -1, true);
    // Rounded outwards so that no part of a glyph is cut off: a box from 430.4 to 549.2 becomes
    // 430 to 550.
    return { (int) std::floor (box.getX()), (int) std::ceil (box.getRight()) };
}

void HalvestraAudioProcessorEditor::startLearn()
{
    const auto browserFlags = juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles
        | juce::FileBrowserComponent::canSelectMultipleItems;
    // Held in a member because the chooser has to stay alive as long as its dialog is open. A
    // cancelled dialog gives no results, and then nothing is learnt.
    learnChooser = std::make_unique<juce::FileChooser> ("Learn a feel from MIDI takes or recordings", learnFolder,
                                                        "*.mid;*.midi;" + halvestra::recordingFilePatterns(), true,
                                                        false, nullptr);
    launchChooser (*learnChooser, browserFlags,
                   [this] (const juce::FileChooser& chooser)
                   {
                       if (! chooser.getResults().isEmpty())
                           learnFrom (chooser.getResults());
                   });
}

void HalvestraAudioProcessorEditor::chooseReference (std::function<void (const juce::File&)> chosen)
{
    referenceChooser = std::make_unique<juce::FileChooser> ("Choose the on-grid part the take was played to",
                                                            learnFolder, "*.mid;*.midi", true, false, nullptr);
    // The callback is called even after a cancelled dialog, with an empty File, so the receiver
    // has to expect one.
    launchChooser (*referenceChooser, juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                   [chosen = std::move (chosen)] (const juce::FileChooser& chooser) { chosen (chooser.getResult()); });
}

void HalvestraAudioProcessorEditor::learnFrom (const juce::Array<juce::File>& files)
{
    if (files.isEmpty())
        return;

    commitPendingEntries();
    // Both choosers open here next time, also after files were dropped from another folder.
    learnFolder = files.getFirst().getParentDirectory();
    juce::Array<juce::File> takes, recordings;

    for (const auto& file : files)
        (halvestra::isRecordingFile (file) ? recordings : takes).add (file);

    // One recording among the files is enough to hold back the whole batch, MIDI takes included,
    // until the question is answered.
    if (! recordings.isEmpty())
        askAboutRecordings (takes, recordings);
    else
        showLearnPanel().learnFrom (takes);
}

void HalvestraAudioProcessorEditor::learnFromRequest (const halvestra::TakeFiles& request)
{
    commitPendingEntries();
    showLearnPanel().learnFromRequest (request);
}

// Makes the panel on first use and keeps it afterwards; closing only hides it, so the same panel
// comes back.
LearnPanel& HalvestraAudioProcessorEditor::showLearnPanel()
{
    if (learnPanel == nullptr)
    {
        learnPanel = std::make_unique<LearnPanel> (ownerProcessor,
                                                   [this] (auto chosen) { chooseReference (std::move (chosen)); });
        learnPanel->onClose = [this] { learnPanel->setVisible (false); };
        addChildComponent (*learnPanel);
        // The panel gets its bounds only in resized, which passed it over while it was null.
        resized();
    }

    learnPanel->setVisible (true);
    learnPanel->toFront (false);
    return *learnPanel;
}

void HalvestraAudioProcessorEditor::askAboutRecordings (const juce::Array<juce::File>& takes,
                                                        const juce::Array<juce::File>& recordings)
{
    // The answer comes after the window closes; an editor closed before it hears nothing.
    recordingsQuestion = std::make_unique<RecordingsQuestion> (
        recordings, ownerProcessor.getLastHostTempo(), this,
        [safeThis = juce::Component::SafePointer<HalvestraAudioProcessorEditor> (this),
         takes] (const std::optional<RecordingsQuestion::Answer>& answer, const juce::String& why)
        {
            if (safeThis == nullptr)
                return;

            auto& panel = safeThis->showLearnPanel();

            if (answer.has_value())
                panel.learnFrom (takes, answer->recordings, answer->bpm, answer->startSeconds);
            else
                panel.showProblem (why);
        });
}

bool HalvestraAudioProcessorEditor::isInterestedInFileDrag (const juce::StringArray&)
{
    // Whatever is dropped is read as a take; what is not one says so in the panel.
    return true;
}

void HalvestraAudioProcessorEditor::filesDropped (const juce::StringArray& files, int, int)
{
    juce::Array<juce::File> takes;

    for (const auto& file : files)
        takes.add (juce::File (file));

    learnFrom (takes);
}

void HalvestraAudioProcessorEditor::showCurves (bool curves)
{
    // Set without a notification, so that a call that did not come from a click still leaves the
    // button matching the view and does not lead back here.
    curvesToggle.setToggleState (curves, juce::dontSendNotification);
    ownerProcessor.setEditorNotesView (curves ? HalvestraAudioProcessor::NotesView::curves
                                              : HalvestraAudioProcessor::NotesView::numbers);

    // Takes the focus from whatever child holds it before the rows hide their fields.
    if (curves && hasKeyboardFocus (true))
        grabKeyboardFocus();

    for (auto* row : noteEditors)
        row->setShowsCurve (curves);

    refreshCurves();
}

// Works in two passes: the first collects each row's settings and the largest offset on the page,
// the second draws all rows on the one scale that holds it, so that their curves can be compared.
void HalvestraAudioProcessorEditor::refreshCurves()
{
    if (! showsCurves())
        return;

    // In C1 mode every note plays with note 36's settings, so every row shows its curve.
    GuiParams c1Settings;

    for (int field = 0; field < halvestra::numParamsPerNote; ++field)
        if (const auto* parameter = c1NoteParameters[(size_t) field])
            halvestra::fieldOf (c1Settings, field) = parameter->get();

    const auto c1Mode = ownerProcessor.getC1Mode();
    std::vector<GuiParams> settings;
    auto largest = 0.0;

    for (auto* row : noteEditors)
    {
        settings.push_back (c1Mode ? c1Settings : row->readSettings());

        for (int velocity = 1; velocity < 128; ++velocity)
        {
            // The outer edges of the random range are measured, early and late alike: an earliest
            // offset of -37 ms counts as 37 and leads to a scale of 50.
            const auto offset = halvestra::offsetAtVelocity (velocity, settings.back());
            largest = std::max ({ largest, std::abs (offset.earliestMs), std::abs (offset.latestMs) });
        }
    }

    curveSpanMs = NoteCurve::spanFor (largest);
    const auto scale = ownerProcessor.getVelocityScale();

    // The settings were pushed one per row in row order, so the same index fits both.
    for (size_t i = 0; i < settings.size(); ++i)
        noteEditors[(int) i]->getCurve().show (settings[i], curveSpanMs, scale);
}

// Polls instead of listening to the parameters. Fields and curves change nothing when their values
// are the same, which keeps an idle tick cheap.
void HalvestraAudioProcessorEditor::timerCallback()
{
    for (auto* row : noteEditors)
        row->showCurrentValues();

    refreshCurves();

    syncControls.refresh();
    repeatControls.refresh();
}

void HalvestraAudioProcessorEditor::commitPendingEntries()
{
    // A field delivers its focus loss later, through a message; before a row shows another
    // note (or goes with the window) what the user typed is committed now, or it would be lost.
    for (auto* row : noteEditors)
        row->commitPendingEntries();
}

void HalvestraAudioProcessorEditor::updateNoteEditors()
{
    // The fields still hold the old velocity scale here, so an entry is converted in the scale it
    // was typed in; showPage then binds the new one.
    commitPendingEntries();
    showPage();
}

// Does not commit entries itself. Binding overwrites the fields' text, so callers commit first.
void HalvestraAudioProcessorEditor::showPage()
{
    // Like a page built afresh, the new page starts with no field being edited.
    for (auto* row : noteEditors)
        if (row->hasKeyboardFocus (true))
            grabKeyboardFocus();

    const auto baseNote = pageBaseNote (currentOctave);

    for (int i = 0; i < notesPerPage; ++i)
    {
        // The first call appends a row for each index, so row i exists by the time it is used
        // below; later calls reuse it.
        if (i < noteEditors.size())
            noteEditors[i]->showNote (baseNote + i);
        else
            addAndMakeVisible (noteEditors.add (std::make_unique<NoteEditorComponent> (baseNote + i, ownerProcessor)));

        noteEditors[i]->setShowsCurve (showsCurves());
    }

    refreshCurves();
    resized();
}

// Octave 3 starts at note 36. From octave 10 the page is aligned to the last note instead, as
// twelve rows from 120 would run past it; with MIDI's 128 notes it shows 116 to 127, repeating
// four notes of page 9.
int HalvestraAudioProcessorEditor::pageBaseNote (int octave)
{
    return octave >= 10 ? halvestra::numNotes - notesPerPage : notesPerPage * octave;
}

void HalvestraAudioProcessorEditor::octaveUpButtonClicked()
{
    // Steps up to 10, the shortened last page, and no further. At the limit the page is still
    // committed and shown again.
    if (currentOctave <= 9)
        ++currentOctave;

    updateNoteEditors();
}

void HalvestraAudioProcessorEditor::octaveDownButtonClicked()
{
    if (currentOctave >= 1)
        --currentOctave;

    updateNoteEditors();
}

//==============================================================================
juce::File HalvestraAudioProcessorEditor::getPresetFolder()
{
    return halvestra::presets::getPresetFolder();
}

void HalvestraAudioProcessorEditor::startSave (const juce::File& folder)
{
    presetMessage.setVisible (false);

    if (! folder.isDirectory())
        folder.createDirectory();

    const auto browserFlags = juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
        | juce::FileBrowserComponent::warnAboutOverwriting;

    saveChooser = std::make_unique<juce::FileChooser> ("Save Preset", folder, "*.preset", true, false, nullptr);
    launchChooser (*saveChooser, browserFlags,
                   [this] (const juce::FileChooser& chooser) { presetChosenForSave (chooser.getResult()); });
}

void HalvestraAudioProcessorEditor::startLoad (const juce::File& folder)
{
    presetMessage.setVisible (false);

    loadChooser = std::make_unique<juce::FileChooser> ("Load Preset", folder, "*.preset", true, false, nullptr);
    launchChooser (*loadChooser, juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                   [this] (const juce::FileChooser& chooser) { presetChosenForLoad (chooser.getResult()); });
}

void HalvestraAudioProcessorEditor::presetChosenForSave (const juce::File& file)
{
    // An empty File means that the dialog was cancelled.
    if (file == juce::File())
        return;

    presetMessage.setVisible (false);
    // The state is read from the processor, so a value still only typed in a field would be
    // missing from the preset without this.
    commitPendingEntries();

    juce::MemoryBlock state;
    ownerProcessor.getStateInformation (state);

    if (! halvestra::presets::writePreset (file, state))
        showPresetMessage ("Could not save " + file.getFileName());
}

void HalvestraAudioProcessorEditor::presetChosenForLoad (const juce::File& file)
{
    if (! file.existsAsFile())
        return;

    presetMessage.setVisible (false);

    // What the user typed came before the preset and is committed first; the preset then applies whole.
    commitPendingEntries();

    juce::MemoryBlock state;
    const auto result = halvestra::presets::readPreset (file, state);

    // Only a file recognised as a preset reaches the processor; the other two results leave its
    // state alone and show a message.
    if (result == halvestra::presets::ReadResult::preset)
        ownerProcessor.setStateInformation (state.getData(), (int) state.getSize());
    else if (result == halvestra::presets::ReadResult::unreadable)
        showPresetMessage ("Could not read " + file.getFileName());
    else
        showPresetMessage (file.getFileName() + " is not a Halvestra preset");

    // Rebinds the rows so that the loaded values show at once, without waiting for the next timer
    // tick.
    showPage();
    syncControls.refresh();
    repeatControls.refresh();
}

// The message stays over the title until the next save or load hides it.
void HalvestraAudioProcessorEditor::showPresetMessage (const juce::String& text)
{
    presetMessage.setText (text, juce::dontSendNotification);
    presetMessage.setVisible (true);
}
