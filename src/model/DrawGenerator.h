#pragma once

#include "DrawRange.h"

#include <cstdint>

namespace halvestra
{
    /** The random draws of one plug-in instance: a small generator of its own (xorshift64*), so
        that drawing takes no lock and instances never wait on each other or on anything else in
        the host that draws. Draws lie in 0 to drawMax, the range the delay model maps into
        milliseconds. */
    class DrawGenerator
    {
    public:
        explicit DrawGenerator (uint64_t seed) noexcept;

        /** A seed no other instance of this process gets. */
        static uint64_t freshSeed() noexcept;

        int next() noexcept
        {
            state ^= state >> 12;
            state ^= state << 25;
            state ^= state >> 27;
            return (int) ((state * 0x2545f4914f6cdd1dULL) >> 32) & drawMax;
        }

    private:
        uint64_t state;
    };
}
