#pragma once

#include "CustomLookAndFeel.h"
#include "LearnPanel.h"
#include "NoteEditorComponent.h"
#include "RecordingsQuestion.h"
#include "RepeatControls.h"
#include "SyncControls.h"

#include <array>
#include <functional>
#include <memory>

class HalvestraAudioProcessor;

/** The plug-in's window: a tool bar (octave paging, the two global selectors, preset save and
    load, sync, learn, the title, the curves toggle, repeat) above one octave of note rows, the
    lowest note at the bottom, as numbers or as curves. While it is open, the rows follow every
    change the host makes to the parameters. MIDI takes chosen with "learn" or dropped onto the
    window open the learn panel over the rows. */
class HalvestraAudioProcessorEditor final : public juce::AudioProcessorEditor,
                                            public juce::FileDragAndDropTarget,
                                            private juce::Timer
{
public:
    explicit HalvestraAudioProcessorEditor (HalvestraAudioProcessor&);
    ~HalvestraAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** Shows the current page in the rows, afresh, after committing any entry a field holds. */
    void updateNoteEditors();
    void octaveUpButtonClicked();
    void octaveDownButtonClicked();

    /** What happens once the save dialog closes: the empty file means cancelled. */
    void presetChosenForSave (const juce::File& chosen);

    /** What happens once the load dialog closes: anything but an existing file means cancelled. */
    void presetChosenForLoad (const juce::File& chosen);

    static juce::File getPresetFolder();

    /** The first note of an octave page (0 to 10): page 10 ends on note 127. */
    static int pageBaseNote (int octave);

    /** Shows a file chooser; the framework's asynchronous dialog unless a test puts its own stand-in here. */
    using ChooserLauncher =
        std::function<void (juce::FileChooser&, int browserFlags, std::function<void (const juce::FileChooser&)>)>;
    void setChooserLauncher (ChooserLauncher launcher) { launchChooser = std::move (launcher); }

    /** Shows the rows as curves or as numbers; the plug-in keeps the choice for the next editor. */
    void showCurves (bool curves);
    bool showsCurves() const noexcept { return curvesToggle.getToggleState(); }
    juce::TextButton& getCurvesToggle() noexcept { return curvesToggle; }

    /** The curves' scale for the page as it stands: plus and minus this many ms. */
    int getCurveSpanMs() const noexcept { return curveSpanMs; }

    /** Opens the learn panel on these files: MIDI takes at once; with recordings among them, once
        the question of which drums they hold and where they stand is answered. */
    void learnFrom (const juce::Array<juce::File>& files);

    /** Opens the learn panel on a request that already says which drums its recordings hold and
        where they stand, asking nothing. */
    void learnFromRequest (const halvestra::TakeFiles& request);

    /** The question about dropped recordings while it shows, else null. */
    RecordingsQuestion* getRecordingsQuestion() const noexcept { return recordingsQuestion.get(); }

    /** The learn panel while it shows, else null. */
    LearnPanel* getLearnPanel() const noexcept
    {
        return learnPanel != nullptr && learnPanel->isVisible() ? learnPanel.get() : nullptr;
    }

    juce::TextButton& getLearnButton() noexcept { return learnButton; }

    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    SyncControls& getSyncControls() noexcept { return syncControls; }
    RepeatControls& getRepeatControls() noexcept { return repeatControls; }
    int getCurrentOctave() const noexcept { return currentOctave; }
    const juce::OwnedArray<NoteEditorComponent>& getNoteEditors() const noexcept { return noteEditors; }
    juce::String getPresetMessage() const
    {
        return presetMessage.isVisible() ? presetMessage.getText() : juce::String();
    }

    /** How often an open window looks for changes the host made. */
    static constexpr int refreshesPerSecond = 20;

    static CustomLookAndFeel customLookAndFeel;

private:
    void timerCallback() override;
    void commitPendingEntries();
    void setupButton (juce::TextButton& button);
    void setupSelector (juce::ComboBox& selector, const juce::String& name, const juce::StringArray& items,
                        const juce::String& parameterId,
                        std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment>& attachment);
    void startSave (const juce::File& folder);
    void startLoad (const juce::File& folder);
    void showPresetMessage (const juce::String& text);
    void refreshCurves();

    /** Shows the current page in the rows, afresh, as they stand (entries and all). */
    void showPage();
    void startLearn();
    void chooseReference (std::function<void (const juce::File&)> chosen);
    LearnPanel& showLearnPanel();
    void askAboutRecordings (const juce::Array<juce::File>& takes, const juce::Array<juce::File>& recordings);
    juce::Range<int> titleTextRange() const;

    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> velocityScaleAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> c1ModeAttachment;
    std::unique_ptr<juce::TooltipWindow> tooltipWindow;
    int currentOctave = 3;
    juce::OwnedArray<NoteEditorComponent> noteEditors;
    juce::TextButton octaveUpButton { "+" };
    juce::TextButton octaveDownButton { "-" };
    juce::ComboBox velocityScaleSelector;
    juce::ComboBox c1ModeSelector;
    juce::Label titleLabel { {}, ":::: Halvestra ::::" };
    juce::TextButton saveButton { "save" };
    juce::TextButton loadButton { "load" };
    juce::Label presetMessage;
    juce::TextButton curvesToggle { "curves" };
    juce::TextButton learnButton { "learn" };
    std::unique_ptr<juce::FileChooser> learnChooser;
    std::unique_ptr<juce::FileChooser> referenceChooser;
    juce::File learnFolder = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    std::array<juce::AudioParameterInt*, halvestra::numParamsPerNote> c1NoteParameters {};
    int curveSpanMs = 10;
    std::unique_ptr<juce::FileChooser> saveChooser;
    std::unique_ptr<juce::FileChooser> loadChooser;
    HalvestraAudioProcessor& ownerProcessor;
    SyncControls syncControls { ownerProcessor };
    RepeatControls repeatControls { ownerProcessor };
    ChooserLauncher launchChooser =
        [] (juce::FileChooser& chooser, int browserFlags, std::function<void (const juce::FileChooser&)> callback)
    { chooser.launchAsync (browserFlags, std::move (callback)); };
    std::unique_ptr<LearnPanel> learnPanel;
    std::unique_ptr<RecordingsQuestion> recordingsQuestion;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HalvestraAudioProcessorEditor)
};
