/*
 * Lets a test operate the editor and check both what the host is told and what is drawn. Controls
 * are looked up with child, and HostListener logs the processor's notifications under the
 * parameter indices that parameterIndex computes. A gesture can thus be compared with an expected
 * string, and a drawn colour read through pixelAt.
 */
#pragma once

#include "gui/PluginEditor.h"
#include "plugin/PluginProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <map>
#include <stdexcept>

namespace halvestra::test
{
    /** A child component of that name and type; throws when there is none. */
    template <typename ComponentType>
    ComponentType& child (juce::Component& parent, const juce::String& name)
    {
        /* Searches direct children only; one with the right name but another type is passed over. */
        for (auto* c : parent.getChildren())
            if (c->getName() == name)
                if (auto* typed = dynamic_cast<ComponentType*> (c))
                    return *typed;

        throw std::runtime_error ("no child " + name.toStdString());
    }

    /** The columns of a note row. */
    enum Field
    {
        /* The order matters: parameterIndex adds these values as offsets within a note's
           parameters. */
        HV,
        HD,
        CV,
        CD,
        LV,
        LD,
        MAX,
        MIN,
        GAIN
    };

    /** What a host hears of each parameter: gesture begin ("<"), value changes ("=") and gesture end (">"). */
    struct HostListener final : public juce::AudioProcessorListener
    {
        explicit HostListener (juce::AudioProcessor& p)
            : processor (p)
        {
            /* Registered here and removed in the destructor, so the processor must outlive the
               listener. */
            processor.addListener (this);
        }
        ~HostListener() override { processor.removeListener (this); }

        /* A drag with two value changes reads "<==>". */
        std::map<int, juce::String> heard;

        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { heard[index] << "="; }
        void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
        {
            heard[index] << "<";
        }
        void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override
        {
            heard[index] << ">";
        }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

        bool heardNothing() const
        {
            /* Reading heard[index] in a test inserts an empty string, so the texts are checked
               rather than the map's size. */
            for (const auto& entry : heard)
                if (entry.second.isNotEmpty())
                    return false;

            return true;
        }

        juce::AudioProcessor& processor;
    };

    /** The index of a note's field among the processor's parameters. */
    inline int parameterIndex (int note, int field)
    {
        /* Two parameters precede the notes' blocks, so note 0's MAX is at 2 + 0 + 6 = 8. */
        return 2 + note * halvestra::numParamsPerNote + field;
    }

    inline juce::Colour pixelAt (juce::Component& component, int x, int y)
    {
        const auto image = component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);
        return image.getPixelAt (x, y);
    }
}
