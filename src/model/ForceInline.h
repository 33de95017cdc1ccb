#pragma once

/** Inlines a function wherever it is called: the per-event steps of the audio thread's loop,
    which the compiler would otherwise leave as calls. */
#if defined(_MSC_VER)
#define HALVESTRA_FORCE_INLINE __forceinline
#else
#define HALVESTRA_FORCE_INLINE inline __attribute__ ((always_inline))
#endif
