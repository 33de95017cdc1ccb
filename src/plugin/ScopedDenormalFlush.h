#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#if JUCE_INTEL && JUCE_USE_SSE_INTRINSICS
#include <xmmintrin.h>
#endif

namespace halvestra
{
    /** Flushes denormal numbers to zero while it lives, as the framework's ScopedNoDenormals does.
        On x86 the floating-point mode stays in a register: the framework's switch, out of line and
        through memory, stalled some builds' every block for three times as long as the rest of an
        empty block. Elsewhere it is the framework's own guard. */
    class ScopedDenormalFlush
    {
    public:
#if JUCE_INTEL && JUCE_USE_SSE_INTRINSICS
        ScopedDenormalFlush() noexcept
            : previousMode (_mm_getcsr())
        {
            _mm_setcsr (previousMode | flushToZeroAndDenormalsAreZero);
        }

        ~ScopedDenormalFlush() noexcept
        {
            _mm_setcsr (previousMode);
        }

    private:
        static constexpr unsigned int flushToZeroAndDenormalsAreZero = 0x8040;
        const unsigned int previousMode;
#else
    private:
        juce::ScopedNoDenormals noDenormals;
#endif

        JUCE_DECLARE_NON_COPYABLE (ScopedDenormalFlush)
    };
}
