#pragma once

#include "ForceInline.h"

#include <cstdint>

namespace halvestra
{
    /** splitmix64: spreads any 64-bit number over all 64 bits, every input bit reaching every output bit. */
    HALVESTRA_FORCE_INLINE uint64_t splitMix64 (uint64_t x) noexcept
    {
        x += 0x9e3779b97f4a7c15ULL;
        x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
        x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
        return x ^ (x >> 31);
    }
}
