#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** One value field of a note row. It shows one per-note parameter (a velocity in the row's
    velocity scale, anything else as it is stored) and writes what the user types into it when
    it loses keyboard focus, as one change gesture for the host.

    The field remembers what it last showed: a focus loss with that text unchanged writes
    nothing, and while the user has an entry in it, nothing from outside replaces the text. */
class NoteValueField final : public juce::TextEditor
{
public:
    explicit NoteValueField (int fieldIndex);
    ~NoteValueField() override;

    /** Shows `parameter` (which may be null: then 0, and nothing is written) in a velocity scale. */
    void bind (juce::AudioParameterInt* parameter, int velocityScale);

    /** What a focus loss does: a real entry is converted, checked against the field's range and
        written; a rejected one shows the parameter's value again. */
    void commitField();

    /** True while the text differs from what the field last showed. */
    bool hasPendingEntry() const;

    /** Shows the parameter's current value if it has changed, unless the user has an entry in the field. */
    void showCurrentValue();

    juce::AudioParameterInt* getParameter() const noexcept { return parameter; }

private:
    bool isVelocityField() const noexcept;
    int initialShownValue (int storedValue) const;
    int shownValueOf (int storedValue) const;
    void show (int storedValue, int shownValue);
    void writeToParameter (int value);

    const int fieldIndex;
    juce::AudioParameterInt* parameter = nullptr;
    int velocityScale = 127;
    juce::String shownText;
    int shownStoredValue = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NoteValueField)
};
