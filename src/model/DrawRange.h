#pragma once

namespace halvestra
{
    /** Every random draw lies in 0 to drawMax on every platform, whatever the C library's RAND_MAX
        (0x7fff on Windows): the range of Linux and macOS, so that the grooves of projects saved
        there keep their draws everywhere. */
    constexpr int drawMax = 0x7fffffff;

    static_assert ((drawMax & (drawMax + 1u)) == 0, "a draw is masked: one less than a power of two");
}
