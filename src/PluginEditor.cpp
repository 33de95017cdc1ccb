#include "PluginEditor.h"

HalvestraAudioProcessorEditor::HalvestraAudioProcessorEditor (HalvestraAudioProcessor& p)
    : AudioProcessorEditor (p), ownerProcessor (p)
{
    setSize (720, 540);
}

HalvestraAudioProcessorEditor::~HalvestraAudioProcessorEditor() = default;

void HalvestraAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::darkgrey);
}

void HalvestraAudioProcessorEditor::resized() {}
