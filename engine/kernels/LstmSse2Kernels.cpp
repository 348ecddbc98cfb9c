// The 4-lane network step: the baseline of x86-64, compiled without extra instruction-set flags.
#if defined(__SSE2__)

#include <emmintrin.h>

#include "LstmVectorKernels.h"

namespace
{
struct Sse2Ops
{
    using V = __m128;
    using VI = __m128i;
    using Mask = __m128;

    static constexpr int chunksPerRow = 10;
    static constexpr int gatesPerPass = 1; // ten running sums per pass fit the sixteen registers
    static constexpr int interleave = 4;   // activation chains evaluated side by side

    static V zero() { return _mm_setzero_ps(); }
    static V broadcast(float value) { return _mm_set1_ps(value); }
    static V loadChunk(const float* row, int chunk) { return _mm_loadu_ps(row + 4 * chunk); }
    static void storeChunk(float* row, int chunk, V value) { _mm_storeu_ps(row + 4 * chunk, value); }

    static V add(V a, V b) { return _mm_add_ps(a, b); }
    static V sub(V a, V b) { return _mm_sub_ps(a, b); }
    static V mul(V a, V b) { return _mm_mul_ps(a, b); }
    static V div(V a, V b) { return _mm_div_ps(a, b); }

    static V signMask() { return _mm_castsi128_ps(_mm_set1_epi32(static_cast<int>(0x80000000u))); }
    static V negate(V a) { return _mm_xor_ps(a, signMask()); }
    static V absolute(V a) { return _mm_andnot_ps(signMask(), a); }
    static V withSignOf(V magnitude, V sign) { return _mm_or_ps(magnitude, _mm_and_ps(sign, signMask())); }

    // Ordered compares: a NaN lane is false in all of them.
    static Mask greaterOrEqual(V a, V b) { return _mm_cmpge_ps(a, b); }
    static Mask lessOrEqual(V a, V b) { return _mm_cmple_ps(a, b); }
    static Mask less(V a, V b) { return _mm_cmplt_ps(a, b); }
    static V select(Mask mask, V ifSet, V otherwise)
    {
        return _mm_or_ps(_mm_and_ps(mask, ifSet), _mm_andnot_ps(mask, otherwise));
    }

    // Round to nearest, ties to even (the default rounding mode). NaN and out-of-range lanes give
    // 0x80000000; those lanes are NaN or outside the limits, where the result is chosen elsewhere.
    static VI roundToInt(V t) { return _mm_cvtps_epi32(t); }
    static V toFloat(VI k) { return _mm_cvtepi32_ps(k); }
    static V powerOfTwo(VI k)
    {
        return _mm_castsi128_ps(_mm_add_epi32(_mm_slli_epi32(k, 23), _mm_set1_epi32(0x3F800000)));
    }
};
} // namespace

extern const LstmKernels sse2LstmKernels = LstmVectorKernels<Sse2Ops>::table(LstmKernelPath::sse2, "sse2");

#endif
