#include "NoteValueField.h"
#include "ValueConversions.h"
#include "model/ParamInfo.h"

using namespace halvestra::editor;

namespace
{
    constexpr int centerVelocityField = halvestra::fieldIndexOf (&GuiParams::centerV);
}

NoteValueField::NoteValueField (int field)
    : fieldIndex (field)
{
    setColour (juce::TextEditor::backgroundColourId, juce::Colours::darkgrey);
    onFocusLost = [this] { commitField(); };
}

NoteValueField::~NoteValueField() = default;

void NoteValueField::bind (juce::AudioParameterInt* newParameter, int newVelocityScale)
{
    parameter = newParameter;
    velocityScale = newVelocityScale;

    const auto stored = parameter != nullptr ? parameter->get() : 0;
    show (stored, initialShownValue (stored));
}

bool NoteValueField::isVelocityField() const noexcept
{
    return halvestra::paramInfoTable[(size_t) fieldIndex].isVelocity;
}

int NoteValueField::initialShownValue (int stored) const
{
    if (! isVelocityField())
        return stored;

    const auto shown = shownVelocityAtRowConstruction (stored, velocityScale);
    return fieldIndex == centerVelocityField ? replaceCenterVelocity (shown) : shown;
}

int NoteValueField::shownValueOf (int stored) const
{
    return isVelocityField() ? shownVelocity (stored, velocityScale) : stored;
}

void NoteValueField::show (int storedValue, int shownValue)
{
    shownText = juce::String (shownValue);
    shownStoredValue = storedValue;
    setText (shownText, false);
}

bool NoteValueField::hasPendingEntry() const
{
    return getText() != shownText;
}

void NoteValueField::commitField()
{
    if (! hasPendingEntry())
        return;

    const auto value = committedValue (getText(), isVelocityField(), velocityScale);

    if (! halvestra::isInRange (fieldIndex, value))
    {
        // A rejected entry changes nothing and shows the parameter's value again.
        if (parameter != nullptr)
            show (parameter->get(), shownValueOf (parameter->get()));

        return;
    }

    if (parameter != nullptr && parameter->get() != value)
        writeToParameter (value);

    show (value, shownValueOf (value));
}

void NoteValueField::writeToParameter (int value)
{
    // One gesture per edit, so that hosts record it in every automation mode.
    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost (parameter->convertTo0to1 ((float) value));
    parameter->endChangeGesture();
}

void NoteValueField::showCurrentValue()
{
    // A field that holds the focus but no entry still follows the host: the focus comes back to it
    // by itself when its window is activated again, and it must not show a value the host has since
    // replaced.
    if (parameter == nullptr || hasPendingEntry())
        return;

    const auto stored = parameter->get();

    if (stored == shownStoredValue)
        return;

    const auto wholeTextSelected = getHighlightedRegion().getLength() == getTotalNumChars();
    show (stored, shownValueOf (stored));

    if (wholeTextSelected && hasKeyboardFocus (false))
        selectAll();
}
