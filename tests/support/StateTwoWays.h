#pragma once

#include "FrameworkState.h"
#include "plugin/ModeElements.h"
#include "plugin/PluginProcessor.h"
#include "plugin/StateBlob.h"
#include "plugin/StateParameters.h"

#include <cstring>
#include <optional>

namespace halvestra::test
{
    /** One processor that reads and writes its state its own way, beside a reference whose state
        goes through the framework's value tree only: read by the value-tree path, written by the
        framework's own XML writer. Both must end with the same parameter values and the same bytes. */
    struct StateTwoWays
    {
        HalvestraAudioProcessor fast, reference;
        StateParameters referenceParameters { reference };
        FrameworkState referenceTree { reference.getParameterTree(), referenceParameters };
        ModeSettings referenceModes;

        /** Loads the blob both ways; false where the reference found no XML of the plug-in's root in
            it, or a malformed mode's element, and kept its state. */
        bool load (const juce::MemoryBlock& blob)
        {
            fast.setStateInformation (blob.getData(), (int) blob.getSize());

            const auto xml = stateBlob::readXml (blob.getData(), (int) blob.getSize());

            if (xml == nullptr || ! xml->hasTagName (stateBlob::rootName))
                return false;

            // A malformed mode's element refuses the state as a whole.
            const auto modes = modeElements::takeFrom (*xml);

            if (! modes.has_value())
                return false;

            referenceModes = *modes;
            referenceTree.bringUpToDate();
            referenceTree.load (*xml);
            return true;
        }

        bool modesDiffer() const
        {
            return fast.getSync() != referenceModes.sync || fast.getRepeat() != referenceModes.repeat
                || fast.getGroove() != referenceModes.groove;
        }

        /** The first parameter whose value differs, or nothing. */
        std::optional<int> differingParameter() const
        {
            const auto& a = fast.getParameters();
            const auto& b = reference.getParameters();

            for (int i = 0; i < a.size(); ++i)
            {
                const auto mine = a[i]->getValue(), theirs = b[i]->getValue();

                if (std::memcmp (&mine, &theirs, sizeof (mine)) != 0)
                    return i;
            }

            return {};
        }

        /** Whether the framework's XML writer writes every element and attribute name of the
            reference's tree whole. It counts a name's bytes from the characters it decodes, and so
            cuts short a name in malformed UTF-8 (an overlong sequence decodes to a character of one
            byte); the plug-in writes every name as it came. */
        bool frameworkWritesEveryNameWhole()
        {
            return frameworkWritesEveryNameWhole (reference.getParameterTree().state);
        }

        static bool frameworkWritesEveryNameWhole (const juce::ValueTree& tree)
        {
            const auto isWrittenWhole = [] (const juce::Identifier& name)
            {
                const auto text = name.getCharPointer();
                return juce::CharPointer_UTF8::getBytesRequiredFor (text) == std::strlen (text.getAddress());
            };

            if (! isWrittenWhole (tree.getType()))
                return false;

            for (int i = 0; i < tree.getNumProperties(); ++i)
                if (! isWrittenWhole (tree.getPropertyName (i)))
                    return false;

            for (const auto& child : tree)
                if (! frameworkWritesEveryNameWhole (child))
                    return false;

            return true;
        }

        /** What the fast way saves, and what the framework writes of the reference's tree with
            the modes' elements last. */
        std::pair<juce::MemoryBlock, juce::MemoryBlock> save()
        {
            juce::MemoryBlock saved, expected;
            fast.getStateInformation (saved);

            if (const auto xml = reference.getParameterTree().copyState().createXml())
            {
                for (const auto& element : modeElements::valueTrees (referenceModes))
                    xml->addChildElement (element.createXml().release());

                juce::AudioProcessor::copyXmlToBinary (*xml, expected);
            }

            return { saved, expected };
        }
    };
}
