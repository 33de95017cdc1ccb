#pragma once

#include "PluginProcessor.h"

class HalvestraAudioProcessorEditor final : public juce::AudioProcessorEditor
{
public:
    explicit HalvestraAudioProcessorEditor (HalvestraAudioProcessor&);
    ~HalvestraAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    HalvestraAudioProcessor& ownerProcessor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HalvestraAudioProcessorEditor)
};
