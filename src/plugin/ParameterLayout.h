#pragma once

#include "model/ParamInfo.h"

#include <juce_audio_processors/juce_audio_processors.h>

/** The host parameters: two global choices, then the nine settings of every note number. */
namespace halvestra
{
    constexpr int numParameters = 2 + numNotes * numParamsPerNote;

    inline constexpr const char* velocityScaleChoiceId = "velocityScaleChoice";
    inline constexpr const char* c1ModeChoiceId = "c1ModeChoice";

    /** "note" + number + the field's suffix, e.g. "note60_highV". */
    juce::String makeNoteParameterId (int noteNumber, int fieldIndex);

    /** Sets the nine parameters of a note to a record's values, each as a host sets a parameter. */
    void setNoteParameters (juce::AudioProcessorValueTreeState& parameters, int noteNumber, const GuiParams& settings);

    /** The IDs of all 1154 parameters in the order hosts list them. */
    juce::StringArray makeParameterIds();

    /** All 1154 parameters in the order hosts list them. */
    juce::AudioProcessorValueTreeState::ParameterLayout makeParameterLayout();

    /** The choice index that means 100 for the velocity scale and "ON" for C1 mode; the others
        (0 and the default, 1) mean 127 and "OFF". */
    constexpr int choiceIndexOn = 2;
    constexpr int choiceIndexDefault = 1;

    /** The velocity scales the editor shows velocities in: when the choice is on, and otherwise. */
    constexpr int velocityScaleOn = 100;
    constexpr int velocityScaleOff = 127;
}
