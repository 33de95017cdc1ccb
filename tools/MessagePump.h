#pragma once

#include <juce_events/juce_events.h>

// The plug-in and the tools are built without modal loops, so whatever waits on the message
// thread pumps the queue with the same call JUCE's own dispatch loops use (in juce::detail
// since JUCE 7.0.6).
#if JUCE_VERSION >= 0x070006
namespace juce::detail
{
    bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}
namespace halvestra::host
{
    using juce::detail::dispatchNextMessageOnSystemQueue;
}
#else
namespace juce
{
    bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}
namespace halvestra::host
{
    using juce::dispatchNextMessageOnSystemQueue;
}
#endif
