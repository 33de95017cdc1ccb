#include "DrawGenerator.h"

#include <atomic>
#include <chrono>

namespace halvestra
{
    namespace
    {
        // splitmix64: spreads any 64-bit number over the whole state.
        uint64_t mix (uint64_t x) noexcept
        {
            x += 0x9e3779b97f4a7c15ULL;
            x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
            x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
            return x ^ (x >> 31);
        }
    }

    DrawGenerator::DrawGenerator (uint64_t seed) noexcept
        : state (mix (seed) | 1)
    {
    }

    uint64_t DrawGenerator::freshSeed() noexcept
    {
        static std::atomic<uint64_t> instances { 0 };
        const auto now = (uint64_t) std::chrono::steady_clock::now().time_since_epoch().count();
        return mix (now) ^ mix (instances.fetch_add (1) + 0x632be59bd9b4e019ULL);
    }
}
