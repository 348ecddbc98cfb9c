#pragma once

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

// Sets or clears flush-to-zero and denormals-are-zero for the current thread, as the processor's
// block processing does, and restores the previous mode on destruction.
class ScopedDenormalMode
{
public:
    explicit ScopedDenormalMode(bool flush)
    {
#if defined(__SSE__)
        saved = _mm_getcsr();
        constexpr unsigned int flushBits = 0x8040; // FTZ | DAZ
        _mm_setcsr(flush ? (saved | flushBits) : (saved & ~flushBits));
#else
        (void)flush;
#endif
    }
    ~ScopedDenormalMode()
    {
#if defined(__SSE__)
        _mm_setcsr(saved);
#endif
    }
    ScopedDenormalMode(const ScopedDenormalMode&) = delete;
    ScopedDenormalMode& operator=(const ScopedDenormalMode&) = delete;

    static bool canFlush()
    {
#if defined(__SSE__)
        return true;
#else
        return false;
#endif
    }

private:
    unsigned int saved = 0;
};
