// Where the plug-in meets the framework's wrapper: the one file that sees both the processor and
// its editor, so that neither the engine nor its binding knows of the window.

#include "gui/PluginEditor.h"
#include "plugin/PluginFactory.h"
#include "plugin/PluginProcessor.h"

juce::AudioProcessorEditor* HalvestraAudioProcessor::createEditor()
{
    return new HalvestraAudioProcessorEditor (*this);
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    const auto create = [] { return static_cast<juce::AudioProcessor*> (new HalvestraAudioProcessor()); };

#if JUCE_LINUX || JUCE_BSD
    // A Linux host creates the plug-in on a thread of its own while the module's message
    // thread already runs; the parameter state starts its timer there before its parameters
    // are all added. Building under the message-manager lock keeps that timer away from a
    // half-built parameter table (the wrapper releases the plug-in under the same lock).
    return halvestra::createWhileMessageThreadWaits (create);
#else
    return create();
#endif
}
