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

namespace halvestra::host
{
    /** Delivers what is already waiting on the message thread (this thread), as a host's
        message loop would between two of its calls: a plug-in's notices to its host, such as a
        change of its latency, arrive this way. */
    inline void deliverPendingMessages()
    {
        for (int i = 0; i < 1000 && dispatchNextMessageOnSystemQueue (true); ++i)
        {
        }
    }
}
