// The 1154 host parameters.

#include "ProcessorProbe.h"
#include "TestSupport.h"
#include "plugin/PluginProcessor.h"

#include <gtest/gtest.h>

using halvestra::test::ProcessorProbe;

using halvestra::test::setParameter;

//==============================================================================
TEST (ParameterSet, HasAll1154ParametersInOrderWithIdsNamesRangesAndDefaults)
{
    HalvestraAudioProcessor processor;
    const auto& parameters = processor.getParameters();
    // Two global choices and nine values for each of 128 notes: 2 + 128 * 9 = 1154. A wrong count
    // ends the test here, since the indexing below relies on it.
    ASSERT_EQ (parameters.size(), 1154);

    auto* velocityScale = dynamic_cast<juce::AudioParameterChoice*> (parameters[0]);
    auto* c1Mode = dynamic_cast<juce::AudioParameterChoice*> (parameters[1]);
    ASSERT_NE (velocityScale, nullptr);
    ASSERT_NE (c1Mode, nullptr);
    EXPECT_EQ (velocityScale->paramID, "velocityScaleChoice");
    EXPECT_EQ (velocityScale->name, "velocityScale");
    EXPECT_EQ (velocityScale->choices, juce::StringArray ({ "0", "127", "100" }));
    // Both lists open with an entry "0", so the default is the second entry, index 1.
    EXPECT_EQ (velocityScale->getIndex(), 1);
    EXPECT_EQ (c1Mode->paramID, "c1ModeChoice");
    EXPECT_EQ (c1Mode->name, "c1 Mode");
    EXPECT_EQ (c1Mode->choices, juce::StringArray ({ "0", "OFF", "ON" }));
    EXPECT_EQ (c1Mode->getIndex(), 1);
    EXPECT_EQ (c1Mode->getCurrentValueAsText(), "OFF");

    struct Row
    {
        const char* suffix;
        // The note number is appended as it is, so the trailing space counts: "Low Velocity" has
        // none, and note 60 reads "Low Velocity60".
        const char* name;
        int min, max, def;
    };
    // The order is part of the check: a row's index is the parameter's place within its note's
    // nine.
    const Row rows[] = {
        { "_highV", "High Velocity ", 0, 127, 127 },     { "_highD", "High Delay ", -150, 150, 0 },
        { "_centerV", "Center Velocity ", 0, 127, 100 }, { "_centerD", "Center Delay ", -150, 150, 0 },
        { "_lowV", "Low Velocity", 0, 127, 0 },          { "_lowD", "Low Delay", -150, 150, 0 },
        { "_maxMs", "Max RandomMs ", -150, 150, 0 },     { "_minMs", "Min RandomMs ", -150, 150, 0 },
        { "_delayGain", "Delay Gain ", 0, 300, 100 },
    };

    for (int note = 0; note < 128; ++note)
    {
        for (int field = 0; field < 9; ++field)
        {
            const auto& row = rows[field];
            // Low velocity of note 60 is at 2 + 540 + 4 = 546, and the last one, the gain of note
            // 127, at 2 + 1143 + 8 = 1153.
            auto* parameter = dynamic_cast<juce::AudioParameterInt*> (parameters[2 + note * 9 + field]);
            // A failed cast must end the test, as the checks that follow dereference the pointer.
            ASSERT_NE (parameter, nullptr);
            ASSERT_EQ (parameter->paramID, "note" + juce::String (note) + row.suffix);
            ASSERT_EQ (parameter->name, row.name + juce::String (note));
            ASSERT_EQ (parameter->getRange().getStart(), row.min);
            ASSERT_EQ (parameter->getRange().getEnd(), row.max);
            ASSERT_EQ (parameter->get(), row.def) << parameter->paramID;
            ASSERT_TRUE (parameter->isAutomatable());
            ASSERT_EQ (parameter->getLabel(), "");
        }
    }

    EXPECT_EQ (parameters[2]->getName (64), "High Velocity 0");
    EXPECT_EQ (dynamic_cast<juce::AudioParameterInt*> (parameters[1153])->paramID, "note127_delayGain");
    EXPECT_EQ (processor.getParameterTree().getParameter ("note128_highV"), nullptr);
    EXPECT_EQ (parameters[2 + 60 * 9 + 4]->getName (64), "Low Velocity60");
    EXPECT_EQ (parameters[2 + 60 * 9 + 0]->getName (64), "High Velocity 60");

    // The IDs a preset must name, as the layout lists them.
    const auto ids = halvestra::makeParameterIds();
    ASSERT_EQ (ids.size(), parameters.size());

    // RangedAudioParameter is the common base of the choice and integer parameters, so one cast
    // reaches the IDs of both kinds.
    for (int i = 0; i < ids.size(); ++i)
        EXPECT_EQ (ids[i], dynamic_cast<juce::RangedAudioParameter*> (parameters[i])->paramID);
}

TEST (ParameterSet, GetParamValueReadsOnlyIntegerParameters)
{
    HalvestraAudioProcessor processor;

    // Both choices stand at index 1 by default, so a 0 here means that they are not read, not that
    // it is their index.
    EXPECT_EQ (ProcessorProbe::getParamValue (processor, "velocityScaleChoice"), 0);
    EXPECT_EQ (ProcessorProbe::getParamValue (processor, "c1ModeChoice"), 0);
    EXPECT_EQ (ProcessorProbe::getParamValue (processor, "note7_delayGain"), 100);
    EXPECT_EQ (ProcessorProbe::getParamValue (processor, "note7_highV"), 127);
    EXPECT_EQ (ProcessorProbe::getParamValue (processor, "note7_lowD"), 0);
    // An unknown ID gives 0 too, so the result alone does not tell it from a real 0 such as the
    // low delay above.
    EXPECT_EQ (ProcessorProbe::getParamValue (processor, "noSuchParameter"), 0);

    // The value is in ms, not the host's 0 to 1. It reads back with no block in between, unlike
    // the per-note record, which changes only at the next block or prepareToPlay.
    setParameter (processor, "note7_lowD", -42);
    EXPECT_EQ (ProcessorProbe::getParamValue (processor, "note7_lowD"), -42);
}

TEST (ParameterSet, ChoiceIndexesMapToScaleAndC1Mode)
{
    HalvestraAudioProcessor processor;

    // Index 0 acts as the default index 1 does, giving 127 and off; only index 2 changes either
    // setting.
    const std::pair<int, int> velocityScales[] = { { 0, 127 }, { 1, 127 }, { 2, 100 } };
    const std::pair<int, bool> c1Modes[] = { { 0, false }, { 1, false }, { 2, true } };

    for (const auto& [index, scale] : velocityScales)
    {
        setParameter (processor, "velocityScaleChoice", index);
        EXPECT_EQ (processor.getVelocityScale(), scale) << "index " << index;
    }

    for (const auto& [index, mode] : c1Modes)
    {
        setParameter (processor, "c1ModeChoice", index);
        EXPECT_EQ (processor.getC1Mode(), mode) << "index " << index;
    }
}
