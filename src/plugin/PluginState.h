#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** The plug-in's state blob: the parameter tree as XML in the framework's binary XML wrapper. */
namespace halvestra
{
    /** The XML inside a state blob, or nothing when the blob fails a check (as getXmlFromBinary)
        or its text is not valid UTF-8, which JUCE's XML parser would read past the end of. */
    std::unique_ptr<juce::XmlElement> readStateXml (const void* data, int sizeInBytes);

    /** Adds a child with the current value for every parameter the tree does not name: JUCE's
        replaceState would set such a parameter to its default, where a partial state must leave
        it as it is. */
    void nameEveryParameter (juce::ValueTree& tree, const juce::Array<juce::AudioProcessorParameter*>& parameters);
}
