/*
 * Seeds the generator; a process-wide count separates fresh seeds taken on the same clock tick.
 */
#include "DrawGenerator.h"
#include "SplitMix.h"

#include <atomic>
#include <chrono>

namespace halvestra
{
    // Setting the lowest bit keeps the state from zero, which xorshift never leaves.
    DrawGenerator::DrawGenerator (uint64_t seed) noexcept
        : state (splitMix64 (seed) | 1)
    {
    }

    uint64_t DrawGenerator::freshSeed() noexcept
    {
        static std::atomic<uint64_t> instances { 0 };
        const auto now = (uint64_t) std::chrono::steady_clock::now().time_since_epoch().count();
        return splitMix64 (now) ^ splitMix64 (instances.fetch_add (1) + 0x632be59bd9b4e019ULL);
    }
}
