#pragma once

#include <cstddef>
#include <cstdint>

#if defined(_MSC_VER)
#include <intrin.h>
#endif

namespace halvestra
{
    /** The index of the lowest set bit of a word that is not zero. */
    inline int lowestSetBit (uint64_t bits) noexcept
    {
#if defined(_MSC_VER)
        unsigned long index = 0;
        _BitScanForward64 (&index, bits);
        return (int) index;
#else
        return __builtin_ctzll (bits);
#endif
    }

    /** Calls function (index) for each set bit of a row of 64-bit words, lowest index first: the
        time it takes follows the bits that are set, not the length of the row. */
    template <typename Words, typename Function>
    void forEachSetBit (const Words& words, Function&& function)
    {
        for (size_t word = 0; word < words.size(); ++word)
            for (auto bits = (uint64_t) words[word]; bits != 0; bits &= bits - 1)
                function ((int) (word * 64) + lowestSetBit (bits));
    }
}
