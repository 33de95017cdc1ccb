#pragma once

#include "StateTextWriter.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace halvestra
{
    /** The XML text inside a state blob as JUCE's getXmlFromBinary reads it, or nothing when the
        blob fails one of its checks, the text is not valid UTF-8 (which JUCE's XML parser would
        read past the end of) or it holds a processing instruction after the declaration (on
        which JUCE's XML parser can loop for ever). */
    std::unique_ptr<juce::XmlElement> readStateXml (const void* data, int sizeInBytes);

    /** The plug-in's state blob: the parameter tree as single-line XML in the framework's binary
        XML wrapper, written and read as the parameter tree state of JUCE's
        AudioProcessorValueTreeState does.

        Almost every state is one "PARAM" element per parameter, with its id and its value as
        JUCE writes a number. Such a state is written straight from the parameters and read
        straight into them, in the order its elements stand; anything else (unknown elements or
        attributes, another root, values written otherwise) goes through the framework's value
        tree, so that it is kept and written out again exactly as before (the tree written straight
        into text, byte for byte as the framework writes it). Both ways give the same parameter
        values and the same bytes. */
    class PluginState final : private juce::AudioProcessorParameter::Listener
    {
    public:
        explicit PluginState (juce::AudioProcessorValueTreeState& parameterTree);
        ~PluginState() override;

        void save (juce::MemoryBlock& destination);

        /** Applies a state blob; returns false, having changed nothing, when the blob fails a
            check. A blob that holds XML but no usable tree changes nothing and returns true. */
        bool load (const void* data, int sizeInBytes);

        /** Sends every state through the framework's value tree and its XML writer, as the
            framework alone does it (tests compare the two ways); set it before the first load. */
        void setValueTreeOnly (bool shouldUseValueTreeOnly) noexcept { valueTreeOnly = shouldUseValueTreeOnly; }

    private:
        struct ParsedElement
        {
            int parameter;
            int value;
        };

        bool parseCanonical (const char* text, size_t length, std::vector<ParsedElement>& parsed) const;
        void applyCanonical (const std::vector<ParsedElement>& parsed);
        void writeCanonical (juce::MemoryBlock& destination) const;
        void loadThroughValueTree (const juce::XmlElement& xml);
        void saveThroughValueTree (juce::MemoryBlock& destination);
        void bringValueTreeUpToDate();
        void takeLayoutFromValueTree();
        int currentValue (int parameter) const noexcept;

        void parameterValueChanged (int, float) override;
        void parameterGestureChanged (int, bool) override {}

        juce::AudioProcessorValueTreeState& tree;
        std::vector<juce::RangedAudioParameter*> ownParameters;
        std::vector<std::string> ids;
        std::unordered_map<std::string, int> parameterById;

        // Writes each whole number a parameter can take as the framework does, and whole trees.
        std::unique_ptr<StateTextWriter> writer;

        // Whether a parameter has changed since the value tree was last brought up to date.
        std::atomic<bool> changedSinceTreeUpdate { true };

        // The parameters in the order their elements stand, while the state is in canonical form.
        std::vector<int> elementOrder;
        bool isCanonical = false;
        bool valueTreeOnly = false;

        // Hosts save and load from threads of their choice.
        std::mutex stateLock;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginState)
    };
}
