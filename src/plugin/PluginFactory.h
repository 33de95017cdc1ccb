#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

namespace halvestra
{
    /** Calls create() while the message thread dispatches nothing: from another thread, under
        the message-manager lock; on the message thread itself, at once. */
    juce::AudioProcessor* createWhileMessageThreadWaits (const std::function<juce::AudioProcessor*()>& create);
}
