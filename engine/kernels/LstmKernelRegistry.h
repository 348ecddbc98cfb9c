#pragma once

#include "../LstmKernels.h"

// The kernel tables defined by the per-instruction-set translation units.
extern const LstmKernels portableLstmKernels;
#if defined(__SSE2__)
extern const LstmKernels sse2LstmKernels;
#endif
#if defined(KRS_ENGINE_HAS_AVX2)
extern const LstmKernels avx2LstmKernels;
#endif
#if defined(KRS_ENGINE_HAS_AVX512)
extern const LstmKernels avx512LstmKernels;
#endif
