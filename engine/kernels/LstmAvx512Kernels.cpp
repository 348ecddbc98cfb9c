// The 16-lane network step, compiled with -mavx512f (and no FMA instructions used: -ffp-contract=off
// keeps every multiply and add apart) in this translation unit only; it runs when the CPU reports
// AVX-512F. A 40-unit row is two full vectors and a half one whose upper eight lanes are masked off,
// so no load or store ever leaves the row.
#if defined(__AVX512F__)

#include <immintrin.h>

#include "LstmVectorKernels.h"

// GCC 12 reports the deliberately undefined pass-through registers inside its own AVX-512
// intrinsics (_mm512_undefined_*) as uninitialised once they are inlined here.
#pragma GCC diagnostic ignored "-Wuninitialized"
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

namespace
{
struct Avx512Ops
{
    using V = __m512;
    using VI = __m512i;
    using Mask = __mmask16;

    static constexpr int chunksPerRow = 3;
    static constexpr int gatesPerPass = 4; // twelve running sums: all four gates in one pass
    static constexpr int interleave = 6;   // activation chains evaluated side by side
    static constexpr __mmask16 tailLanes = 0x00FF;

    static V zero() { return _mm512_setzero_ps(); }
    static V broadcast(float value) { return _mm512_set1_ps(value); }
    static V loadChunk(const float* row, int chunk)
    {
        return chunk < 2 ? _mm512_loadu_ps(row + 16 * chunk) : _mm512_maskz_loadu_ps(tailLanes, row + 32);
    }
    static void storeChunk(float* row, int chunk, V value)
    {
        if (chunk < 2)
            _mm512_storeu_ps(row + 16 * chunk, value);
        else
            _mm512_mask_storeu_ps(row + 32, tailLanes, value);
    }

    static V add(V a, V b) { return _mm512_add_ps(a, b); }
    static V sub(V a, V b) { return _mm512_sub_ps(a, b); }
    static V mul(V a, V b) { return _mm512_mul_ps(a, b); }
    static V div(V a, V b) { return _mm512_div_ps(a, b); }

    static V bits(VI a) { return _mm512_castsi512_ps(a); }
    static VI bits(V a) { return _mm512_castps_si512(a); }
    static VI signMask() { return _mm512_set1_epi32(static_cast<int>(0x80000000u)); }
    static V negate(V a) { return bits(_mm512_xor_si512(bits(a), signMask())); }
    static V absolute(V a) { return bits(_mm512_andnot_si512(signMask(), bits(a))); }
    static V withSignOf(V magnitude, V sign)
    {
        return bits(_mm512_or_si512(bits(magnitude), _mm512_and_si512(bits(sign), signMask())));
    }

    // Ordered, quiet compares: a NaN lane is false in all of them.
    static Mask greaterOrEqual(V a, V b) { return _mm512_cmp_ps_mask(a, b, _CMP_GE_OQ); }
    static Mask lessOrEqual(V a, V b) { return _mm512_cmp_ps_mask(a, b, _CMP_LE_OQ); }
    static Mask less(V a, V b) { return _mm512_cmp_ps_mask(a, b, _CMP_LT_OQ); }
    static V select(Mask mask, V ifSet, V otherwise) { return _mm512_mask_blend_ps(mask, otherwise, ifSet); }

    // As in the 4-lane form: nearest-even rounding (the current mode), 0x80000000 for NaN and
    // out-of-range lanes.
    static VI roundToInt(V t) { return _mm512_cvtps_epi32(t); }
    static V toFloat(VI k) { return _mm512_cvtepi32_ps(k); }
    static V powerOfTwo(VI k)
    {
        return bits(_mm512_add_epi32(_mm512_slli_epi32(k, 23), _mm512_set1_epi32(0x3F800000)));
    }
};
} // namespace

extern const LstmKernels avx512LstmKernels =
    LstmVectorKernels<Avx512Ops>::table(LstmKernelPath::avx512, "avx512");

#endif
