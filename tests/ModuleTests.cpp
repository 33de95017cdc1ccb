// The built Halvestra.vst3, loaded through JUCE's VST3 hosting as a DAW loads it.

#include "HostSupport.h"
#include "PluginProcessor.h"
#include "TestSupport.h"
#include "Validation.h"

#include <gtest/gtest.h>

using namespace halvestra::host;

namespace
{
    // The expectation here is non-fatal because a gtest ASSERT cannot be used in a function that
    // returns a value. A failed load is therefore still returned, and callers assert on it again
    // before touching the instance.
    LoadedModule loadBuiltModule (double rate = 48000.0, int block = 512)
    {
        auto loaded = loadModule (halvestra::test::builtModule(), rate, block);
        EXPECT_TRUE (loaded) << loaded.error;
        return loaded;
    }
}

TEST (Module, HostSeesNameCategoryBusesAndMidi)
{
    auto loaded = loadBuiltModule();
    ASSERT_TRUE (loaded);
    auto& instance = *loaded.instance;

    EXPECT_EQ (loaded.description.name, "Halvestra");
    EXPECT_EQ (loaded.description.category, "Instrument|Synth");
    EXPECT_TRUE (loaded.description.isInstrument);
    EXPECT_EQ (loaded.description.manufacturerName, "Halvestra Audio");
    EXPECT_EQ (loaded.description.version, "0.0.1");
    EXPECT_EQ (instance.getTotalNumInputChannels(), 0);
    EXPECT_EQ (instance.getTotalNumOutputChannels(), 2);
    EXPECT_TRUE (instance.acceptsMidi());
    EXPECT_TRUE (instance.producesMidi());
    EXPECT_EQ (readUnitInfoProgramNames (instance), juce::StringArray ("Default"));
}

TEST (Module, HostSeesThePluginsOwnParametersWithDerivedIdsAndDefaults)
{
    auto loaded = loadBuiltModule();
    ASSERT_TRUE (loaded);

    const auto census = takeParameterCensus (*loaded.instance);
    HalvestraAudioProcessor reference;
    const auto& expected = reference.getParameters();

    // Two choice parameters plus 128 notes of nine fields give 1154. The check is fatal because
    // the loop below pairs both lists by position.
    ASSERT_EQ (census.own.size(), 1154);
    EXPECT_EQ (census.bypass, 1);
    // These come to 2080 and are counted apart from the plug-in's own parameters, so they do not
    // shift the pairing.
    EXPECT_EQ (census.midiControllers, 16 * 130);

    for (int i = 0; i < census.own.size(); ++i)
    {
        auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (census.own[i]);
        auto* own = dynamic_cast<juce::RangedAudioParameter*> (expected[i]);
        ASSERT_NE (hosted, nullptr);
        ASSERT_EQ (hosted->getParameterID(), vst3ParameterIdFor (own->paramID)) << own->paramID;
        ASSERT_EQ (hosted->getName (128), own->getName (128));
        // Defaults are compared in normalised form, where a delay gain of 100 in 0 to 300 becomes
        // 0.3333, hence the small tolerance.
        ASSERT_NEAR (hosted->getDefaultValue(), own->getDefaultValue(), 1.0e-6f) << own->paramID;
        ASSERT_EQ (hosted->getText (hosted->getValue(), 16), own->getCurrentValueAsText()) << own->paramID;
    }
}

TEST (Module, EditorOpensAndClosesRepeatedly)
{
    auto loaded = loadBuiltModule();
    ASSERT_TRUE (loaded);
    ASSERT_TRUE (loaded.instance->hasEditor());

    for (int i = 0; i < 5; ++i)
    {
        // The editor is destroyed at the end of each pass, so the next one opens with no earlier
        // editor alive.
        std::unique_ptr<juce::AudioProcessorEditor> editor (loaded.instance->createEditor());
        ASSERT_NE (editor, nullptr);
    }
}

TEST (Module, PassesTheHostSideValidation)
{
    juce::StringArray failures;
    // The callback gathers only the FAIL lines, which become the message if the returned count is
    // not zero.
    const auto failed = validateModule (halvestra::test::builtModule(), [&] (const juce::String& line)
    {
        if (line.startsWith ("FAIL"))
            failures.add (line);
    });

    EXPECT_EQ (failed, 0) << failures.joinIntoString ("\n");
}
