// Writes the fuzzers' seed corpora: real state blobs and near misses for the blob targets, the
// same states as text for the differential target, and a few long sessions for the host session.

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

    /** A blob's text with the differential target's leading byte that marks text. */
    juce::MemoryBlock asText (const juce::MemoryBlock& blob)
    {
        juce::MemoryBlock text;
        text.append ("\0", 1);
        text.append (static_cast<const char*> (blob.getData()) + 8, blob.getSize() - 9);
        return text;
    }

    juce::MemoryBlock randomBytes (int seed, size_t size)
    {
        juce::Random random (seed);
        juce::MemoryBlock bytes (size);

        for (size_t i = 0; i < size; ++i)
            bytes[i] = (char) random.nextInt (256);

        return bytes;
    }

    void write (const juce::File& folder, const char* name, const juce::MemoryBlock& data)
    {
        folder.createDirectory();
        folder.getChildFile (name).replaceWithData (data.getData(), data.getSize());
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

    const std::pair<const char*, juce::MemoryBlock> states[] = {
        { "defaults.preset", defaults },
        { "edited.preset", edited },
        { "single.preset", wrap ("<params><PARAM id=\"note60_highD\" value=\"40\"/></params>") },
        { "single-canonical.preset", wrap ("<params><PARAM id=\"note60_highD\" value=\"40.0\"/></params>") },
        { "foreign-root.preset", wrap ("<other><PARAM id=\"c1ModeChoice\" value=\"2\"/><PARAM id=\"x\"/></other>") },
        { "out-of-range.preset", wrap ("<params><PARAM id=\"note1_delayGain\" value=\"1e9\"/></params>") },
    };

    for (const auto& [name, blob] : states)
    {
        write (folder.getChildFile ("blobs"), name, blob);
        write (folder.getChildFile ("state-text"), name, asText (blob));
    }

    write (folder.getChildFile ("blobs"), "truncated.preset",
           juce::MemoryBlock (edited.getData(), edited.getSize() / 3));

    for (int seed = 0; seed < 4; ++seed)
        write (folder.getChildFile ("sessions"), ("session" + juce::String (seed)).toRawUTF8(),
               randomBytes (seed, 4096));

    return 0;
}
