#pragma once

#include <cstddef>
#include <string>

namespace halvestra::learn
{
    /** What an onset heard in a recording was taken for. */
    enum class HeardAs
    {
        hit,    // a hit of the drum
        bleed,  // another stem's drum heard in this one's microphone
        unclear // in a loop, a hit whose drum could not be told
    };

    /** One hit heard in a recording. */
    struct AudioHit
    {
        int note = 0;
        size_t sample = 0;    // where its attack begins
        double seconds = 0.0; // the same, from the file's start
        double levelDb = 0.0; // how loud: a stem's peak in dB of full scale, a loop drum's share of it
        int velocity = 1;     // the level on the drum's velocity scale
        HeardAs heardAs = HeardAs::hit;
        std::string bleedOf; // for bleed: the recording whose louder hit it coincides with
    };
}
