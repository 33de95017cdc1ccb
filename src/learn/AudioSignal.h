#pragma once

#include <string>
#include <vector>

namespace halvestra::learn
{
    /** A recording as learning hears it: one channel (a stereo file's channels mixed) at the file's rate. */
    struct AudioSignal
    {
        std::vector<float> samples;
        double sampleRate = 0.0;
        std::string name; // the file's name, for messages
        std::string path; // its full path, for messages
    };
}
