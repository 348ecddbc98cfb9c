/*
 * Pairs each kernel path with its function table and with a test of what the processor supports,
 * then keeps one table for the whole process. A path is usable only when compiledLstmKernels
 * returns a table and cpuRunsLstmKernels returns true. The result of that search sits in an atomic
 * pointer, which activeLstmKernels fills on first use and reads afterwards.
 */
#include "LstmKernels.h"

#include "kernels/LstmKernelRegistry.h"

#include <atomic>

const LstmKernels* compiledLstmKernels(LstmKernelPath path)
{
    switch (path)
    {
    case LstmKernelPath::portable:
        return &portableLstmKernels;
    case LstmKernelPath::sse2:
#if defined(__SSE2__)
        return &sse2LstmKernels;
#else
        return nullptr;
#endif
    case LstmKernelPath::avx2:
#if defined(KRS_ENGINE_HAS_AVX2)
        return &avx2LstmKernels;
#else
        return nullptr;
#endif
    case LstmKernelPath::avx512:
#if defined(KRS_ENGINE_HAS_AVX512)
        return &avx512LstmKernels;
#else
        return nullptr;
#endif
    }
    // Reached only by a value outside the enumeration, since each named path returns above.
    return nullptr;
}

bool cpuRunsLstmKernels(LstmKernelPath path)
{
#if defined(__x86_64__) || defined(__i386__)
    // Also checks that the operating system saves the wider registers.
    __builtin_cpu_init();
    switch (path)
    {
    case LstmKernelPath::portable:
        return true;
    case LstmKernelPath::sse2:
        return __builtin_cpu_supports("sse2") != 0;
    case LstmKernelPath::avx2:
        return __builtin_cpu_supports("avx2") != 0;
    case LstmKernelPath::avx512:
        return __builtin_cpu_supports("avx512f") != 0;
    }
    return false;
#else
    return path == LstmKernelPath::portable;
#endif
}

namespace
{
const LstmKernels* widestRunnableKernels()
{
    // The order decides the result, because the first path to pass both tests wins. If AVX-512 is
    // compiled in but the CPU stops at AVX2, the first entry is skipped and a compiled AVX2 table
    // is returned.
    for (const LstmKernelPath path :
         {LstmKernelPath::avx512, LstmKernelPath::avx2, LstmKernelPath::sse2, LstmKernelPath::portable})
    {
        const LstmKernels* kernels = compiledLstmKernels(path);
        if (kernels != nullptr && cpuRunsLstmKernels(path))
            return kernels;
    }
    return &portableLstmKernels;
}

// Null means not chosen yet. It is constant-initialised, so start-up code in another translation
// unit can already call activeLstmKernels.
std::atomic<const LstmKernels*> chosenKernels{nullptr};
} // namespace

const LstmKernels& activeLstmKernels()
{
    const LstmKernels* kernels = chosenKernels.load(std::memory_order_acquire);
    if (kernels == nullptr)
    {
        // Every caller computes the same answer, so a race here is harmless.
        kernels = widestRunnableKernels();
        chosenKernels.store(kernels, std::memory_order_release);
    }
    return *kernels;
}

namespace
{
// Makes the choice while the program starts, so that no audio thread has to.
[[maybe_unused]] const bool kernelsChosenAtStartUp = (activeLstmKernels(), true);
} // namespace
