#include "PluginFactory.h"
#include "PluginProcessor.h"

juce::AudioProcessor* halvestra::createWhileMessageThreadWaits (const std::function<juce::AudioProcessor*()>& create)
{
    const juce::MessageManagerLock messageManagerLock;
    return create();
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
