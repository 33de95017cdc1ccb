#pragma once

#include "PluginProcessor.h"

#include <array>
#include <functional>
#include <memory>

//==============================================================================
namespace halvestra::editor
{
    /** Fonts made the same way on JUCE 7 and JUCE 8. */
    juce::Font makeFont (float height, bool bold = false);

    /** The width of a text in a font, as the layout measures it. */
    float stringWidth (const juce::Font& font, const juce::String& text);

    /** Shown value of a stored velocity p at scale s: (p / 127) * s, rounded half to even. */
    int shownVelocity (int storedVelocity, int scale);

    /** Shown value of a stored velocity when a row is built: (s / 127) * p, rounded half to even. */
    int shownVelocityAtRowConstruction (int storedVelocity, int scale);

    /** The center-velocity field shows 79 as 80 and 102 as 100 when a row is built. */
    int replaceCenterVelocity (int shown);

    /** The whole value a typed text commits: read as a float, converted from the scale for velocity fields. */
    int committedValue (const juce::String& typedText, bool isVelocity, int scale);

    /** What the range of a field accepts; the same as its parameter's range. */
    bool isAccepted (int fieldIndex, int value);

    /** The mark a selector shows: "%", "C1" or "DEF". */
    juce::String selectorMark (const juce::String& componentName);

    /** The first note of an octave page (0 to 10). */
    int pageBaseNote (int octave);
}

//==============================================================================
class CustomLookAndFeel final : public juce::LookAndFeel_V4
{
public:
    CustomLookAndFeel() = default;
    ~CustomLookAndFeel() override;

    void drawComboBox (juce::Graphics& g, int width, int height, bool isButtonDown,
                       int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox& box) override;
    juce::Font getComboBoxFont (juce::ComboBox& box) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomLookAndFeel)
};

//==============================================================================
class NoteEditorComponent final : public juce::Component
{
public:
    static constexpr int numFields = 9;
    static constexpr int numCaptions = 10;

    NoteEditorComponent (int noteNumber, HalvestraAudioProcessor& processor);
    ~NoteEditorComponent() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    static juce::String getNoteName (int noteNumber);
    static juce::String getTooltipForLabel (const juce::String& caption, int noteNumber);

    int getNoteNumber() const noexcept                      { return noteNumber; }
    juce::TextEditor& getField (int index) noexcept         { return *fields[(size_t) index]; }
    juce::Label& getCaption (int index) noexcept            { return captionLabels[(size_t) index]; }
    juce::Label& getNoteLabel() noexcept                    { return noteLabel; }
    bool isBlackKeyRow() const;

private:
    void setupEditor (juce::TextEditor& editor, const juce::String& initialText, const juce::String& parameterId,
                      std::function<void (int)> setter, std::function<bool (int)> validator, bool isVelocity);
    std::function<void (int)> makeParameterSetter (const juce::String& parameterId);
    void applyTextEditorColors (juce::TextEditor& editor);
    void commitField (juce::TextEditor& editor, const juce::String& parameterId,
                      const std::function<void (int)>& setter, const std::function<bool (int)>& validator, bool isVelocity);
    juce::AudioParameterInt* findIntParameter (const juce::String& parameterId) const;

    int noteNumber;
    HalvestraAudioProcessor& processor;
    juce::Label noteLabel;
    juce::TextEditor highVEditor, highDEditor, centerVEditor, centerDEditor, lowVEditor, lowDEditor,
                     maxMsEditor, minMsEditor, delayGainEditor;
    std::array<juce::Label, numCaptions> captionLabels;
    std::array<juce::TextEditor*, numFields> fields {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NoteEditorComponent)
};

//==============================================================================
class HalvestraAudioProcessorEditor final : public juce::AudioProcessorEditor
{
public:
    explicit HalvestraAudioProcessorEditor (HalvestraAudioProcessor&);
    ~HalvestraAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    void updateNoteEditors();
    void octaveUpButtonClicked();
    void octaveDownButtonClicked();

    /** What happens once the save dialog closes: the empty file means cancelled. */
    void presetChosenForSave (const juce::File& chosen);

    /** What happens once the load dialog closes: anything but an existing file means cancelled. */
    void presetChosenForLoad (const juce::File& chosen);

    static juce::File getPresetFolder();

    /** Shows a file chooser; the framework's asynchronous dialog unless a test puts its own stand-in here. */
    using ChooserLauncher = std::function<void (juce::FileChooser&, int browserFlags, std::function<void (const juce::FileChooser&)>)>;
    void setChooserLauncher (ChooserLauncher launcher)             { launchChooser = std::move (launcher); }

    int getCurrentOctave() const noexcept                          { return currentOctave; }
    const juce::OwnedArray<NoteEditorComponent>& getNoteEditors() const noexcept { return noteEditors; }
    juce::String getPresetMessage() const                          { return presetMessage.isVisible() ? presetMessage.getText() : juce::String(); }

    static CustomLookAndFeel customLookAndFeel;

private:
    void setupButton (juce::TextButton& button);
    void setupSelector (juce::ComboBox& selector, const juce::String& name, const juce::StringArray& items,
                        const juce::String& parameterId,
                        std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment>& attachment);
    void startSave (const juce::File& folder);
    void startLoad (const juce::File& folder);
    void showPresetMessage (const juce::String& text);

    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> velocityScaleAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> c1ModeAttachment;
    std::unique_ptr<juce::TooltipWindow> tooltipWindow;
    int currentOctave = 3;
    juce::OwnedArray<NoteEditorComponent> noteEditors;
    juce::TextButton octaveUpButton { "+" };
    juce::TextButton octaveDownButton { "-" };
    juce::ComboBox velocityScaleSelector;
    juce::ComboBox c1ModeSelector;
    juce::Label titleLabel;
    juce::TextButton saveButton { "save" };
    juce::TextButton loadButton { "load" };
    juce::Label presetMessage;
    std::unique_ptr<juce::FileChooser> saveChooser;
    std::unique_ptr<juce::FileChooser> loadChooser;
    HalvestraAudioProcessor& ownerProcessor;
    ChooserLauncher launchChooser = [] (juce::FileChooser& chooser, int browserFlags, std::function<void (const juce::FileChooser&)> callback)
    {
        chooser.launchAsync (browserFlags, std::move (callback));
    };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HalvestraAudioProcessorEditor)
};
