// Writes the fuzzers' seed corpus: real state blobs and near misses.

#include "plugin/PluginProcessor.h"

#include <iostream>

namespace
{
    juce::MemoryBlock wrap (const juce::String& xml)
    {
        juce::MemoryBlock blob;
        juce::AudioProcessor::copyXmlToBinary (*juce::parseXML (xml), blob);
        return blob;
    }
}

int main (int argc, char* argv[])
{
    juce::ScopedJuceInitialiser_GUI juceInitialiser;

    if (argc != 2)
    {
        std::cerr << "usage: halvestra_fuzz_seeds FOLDER" << std::endl;
        return 1;
    }

    const juce::File folder (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    folder.createDirectory();

    HalvestraAudioProcessor processor;
    juce::MemoryBlock defaults;
    processor.getStateInformation (defaults);

    for (int note = 0; note < 128; note += 7)
    {
        auto* parameter = processor.getParameterTree().getParameter (
            halvestra::makeNoteParameterId (note, note % halvestra::numParamsPerNote));
        parameter->setValueNotifyingHost (0.8f);
    }

    juce::MemoryBlock edited;
    processor.getStateInformation (edited);

    const std::pair<const char*, juce::MemoryBlock> seeds[] = {
        { "defaults.preset", defaults },
        { "edited.preset", edited },
        { "single.preset", wrap ("<params><PARAM id=\"note60_highD\" value=\"40\"/></params>") },
        { "foreign-root.preset", wrap ("<other><PARAM id=\"c1ModeChoice\" value=\"2\"/><PARAM id=\"x\"/></other>") },
        { "out-of-range.preset", wrap ("<params><PARAM id=\"note1_delayGain\" value=\"1e9\"/></params>") },
        { "truncated.preset", juce::MemoryBlock (edited.getData(), edited.getSize() / 3) },
    };

    for (const auto& [name, data] : seeds)
        folder.getChildFile (name).replaceWithData (data.getData(), data.getSize());

    return 0;
}
