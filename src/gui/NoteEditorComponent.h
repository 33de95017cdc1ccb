#pragma once

#include "NoteCurve.h"
#include "NoteValueField.h"
#include "model/ParamInfo.h"

#include <array>
#include <memory>

class HalvestraAudioProcessor;

/** One row of the editor: a note's name, its nine value fields, each after a short caption,
    and a closing "%" caption; or, in the curves view, the name and a curve of what the settings do. A row is made once and then shown for whichever note its page
    needs, so that paging makes no new components (each would leave messages and memory behind). */
class NoteEditorComponent final : public juce::Component
{
public:
    static constexpr int numFields = halvestra::numParamsPerNote;
    static constexpr int numCaptions = numFields + 1;

    NoteEditorComponent (int noteNumber, HalvestraAudioProcessor& processor);
    ~NoteEditorComponent() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    static juce::String getNoteName (int noteNumber);
    static juce::String getTooltipForLabel (const juce::String& caption, int noteNumber);

    /** Shows a note: its name, colours and the current values of its parameters in the current
        velocity scale, as a row built afresh shows them. */
    void showNote (int noteNumber);

    /** Commits every field that holds an entry the user has not yet committed. */
    void commitPendingEntries();

    /** Shows the parameters' current values in every field the user is not editing. */
    void showCurrentValues();

    /** Shows the curve in place of the fields and their captions, or the fields again. */
    void setShowsCurve (bool showsCurve);
    bool showsCurve() const noexcept { return curve.isVisible(); }

    /** The settings of the note the row shows, as its fields' parameters hold them now. */
    GuiParams readSettings() const;

    /** The General MIDI drum a note plays ("Acoustic Snare" for 38), or empty. */
    static juce::String getDrumName (int noteNumber);

    int getNoteNumber() const noexcept { return noteNumber; }
    NoteValueField& getField (int index) noexcept { return *fields[(size_t) index]; }
    juce::Label& getCaption (int index) noexcept { return *captionLabels[(size_t) index]; }
    juce::Label& getNoteLabel() noexcept { return noteLabel; }
    NoteCurve& getCurve() noexcept { return curve; }
    bool isBlackKeyRow() const;

private:
    /** Shows a note afresh: its name, colours and parameters. */
    void bindNote (int noteNumber);

    int noteNumber;
    HalvestraAudioProcessor& processor;
    juce::Label noteLabel;
    std::array<std::unique_ptr<NoteValueField>, numFields> fields;
    std::array<std::unique_ptr<juce::Label>, numCaptions> captionLabels;
    NoteCurve curve;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NoteEditorComponent)
};
