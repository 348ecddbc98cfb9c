// The 8-lane network step, compiled with -mavx2 (and no FMA) in this translation unit only; it runs
// when the CPU reports AVX2. A 40-unit row is five 8-lane vectors. The rows start on 32 bytes (the
// arrays on 64), so no load crosses a cache line; the unaligned load costs nothing on aligned data.
#if defined(__AVX2__)

#include <immintrin.h>

#include "LstmVectorKernels.h"

namespace
{
struct Avx2Ops
{
    using V = __m256;
    using VI = __m256i;
    using Mask = __m256;

    static constexpr int chunksPerRow = 5;
    static constexpr int gatesPerPass = 2; // ten running sums per pass fit the sixteen registers
    static constexpr int interleave = 4;   // activation chains evaluated side by side

    static V zero() { return _mm256_setzero_ps(); }
    static V broadcast(float value) { return _mm256_set1_ps(value); }
    static V loadChunk(const float* row, int chunk) { return _mm256_loadu_ps(row + 8 * chunk); }
    static void storeChunk(float* row, int chunk, V value) { _mm256_storeu_ps(row + 8 * chunk, value); }

    static V add(V a, V b) { return _mm256_add_ps(a, b); }
    static V sub(V a, V b) { return _mm256_sub_ps(a, b); }
    static V mul(V a, V b) { return _mm256_mul_ps(a, b); }
    static V div(V a, V b) { return _mm256_div_ps(a, b); }

    static V signMask() { return _mm256_castsi256_ps(_mm256_set1_epi32(static_cast<int>(0x80000000u))); }
    static V negate(V a) { return _mm256_xor_ps(a, signMask()); }
    static V absolute(V a) { return _mm256_andnot_ps(signMask(), a); }
    static V withSignOf(V magnitude, V sign)
    {
        return _mm256_or_ps(magnitude, _mm256_and_ps(sign, signMask()));
    }

    // Ordered, quiet compares: a NaN lane is false in all of them.
    static Mask greaterOrEqual(V a, V b) { return _mm256_cmp_ps(a, b, _CMP_GE_OQ); }
    static Mask lessOrEqual(V a, V b) { return _mm256_cmp_ps(a, b, _CMP_LE_OQ); }
    static Mask less(V a, V b) { return _mm256_cmp_ps(a, b, _CMP_LT_OQ); }
    static V select(Mask mask, V ifSet, V otherwise) { return _mm256_blendv_ps(otherwise, ifSet, mask); }

    // As in the 4-lane form: nearest-even rounding, 0x80000000 for NaN and out-of-range lanes.
    static VI roundToInt(V t) { return _mm256_cvtps_epi32(t); }
    static V toFloat(VI k) { return _mm256_cvtepi32_ps(k); }
    static V powerOfTwo(VI k)
    {
        return _mm256_castsi256_ps(_mm256_add_epi32(_mm256_slli_epi32(k, 23), _mm256_set1_epi32(0x3F800000)));
    }
};
} // namespace

extern const LstmKernels avx2LstmKernels = LstmVectorKernels<Avx2Ops>::table(LstmKernelPath::avx2, "avx2");

#endif
