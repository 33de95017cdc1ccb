/*
 * Builds a processor under a scoped message-manager lock, released once create() has returned.
 */
#include "PluginFactory.h"

juce::AudioProcessor* halvestra::createWhileMessageThreadWaits (const std::function<juce::AudioProcessor*()>& create)
{
    const juce::MessageManagerLock messageManagerLock;
    return create();
}
