#include "HostTiming.h"
#include "model/DelayModel.h"

#include <cmath>

namespace halvestra
{
    double oneBeatMs (juce::AudioPlayHead* playHead, double hostSampleRate)
    {
        if (playHead == nullptr || std::fpclassify (hostSampleRate) == FP_ZERO)
            return 0.0;

        const auto position = playHead->getPosition();

        if (! position.hasValue())
            return 0.0;

        return beatMsAtTempo (position->getBpm().orFallback (120.0));
    }
}
