#pragma once

#include <cstdint>
#include <cstring>

// The engine's own exponential, sigmoid and tanh, defined to the bit in single precision. This is
// the portable form; the vector kernels compute the same bits lane by lane. Every operation is one
// rounded float operation (the build forbids contraction into FMA), so the order below is the result.
namespace lstm_activations
{
inline std::uint32_t bitsOf(float value)
{
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

inline float floatOf(std::uint32_t bits)
{
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

constexpr std::uint32_t signBit = 0x80000000u;

// The constants, each exactly the float given by its bit pattern (checked by the tests).
constexpr float log2e = 0x1.715476p+0f;        // 3FB8AA3B
constexpr float c1 = 0x1.63p-1f;               // 3F318000, few bits so that k * c1 is exact
constexpr float c2 = 0x1.bd0106p-13f;          // 395E8083, c1 - c2 is ln 2
constexpr float p5 = 0x1.6ef19ep-10f;          // 3AB778CF
constexpr float p4 = 0x1.131b16p-7f;           // 3C098D8B
constexpr float p3 = 0x1.5552aep-5f;           // 3D2AA957
constexpr float p2 = 0x1.55534ap-3f;           // 3E2AA9A5
constexpr float p1 = 0.5f;                     // 3F000000
constexpr float limit = 0x1.61814ap+6f;        // L, 42B0C0A5: beyond it sigmoid is exactly 0 or 1
constexpr float smallBound = 0.625f;           // B, 3F200000: tanh uses its polynomial below it
constexpr float q1 = -0x1.75e1d4p-8f;          // BBBAF0EA
constexpr float q2 = 0x1.52269cp-6f;           // 3CA9134E
constexpr float q3 = -0x1.b83c5ap-5f;          // BD5C1E2D
constexpr float q4 = 0x1.110726p-3f;           // 3E088393
constexpr float q5 = -0x1.555532p-2f;          // BEAAAA99
constexpr float roundingShift = 8388608.0f;    // 2^23: adding it rounds a smaller magnitude to an integer
constexpr std::uint32_t oneBits = 0x3F800000u; // 1.0f, the exponent bias of 2^k

inline float negate(float value)
{
    return floatOf(bitsOf(value) ^ signBit);
}
inline float absolute(float value)
{
    return floatOf(bitsOf(value) & ~signBit);
}

// E(v) for -L < v < L (and NaN, which comes out NaN). The integer k is converted only when it lies
// in the range the limits allow; any other value (NaN) takes the pattern a vector conversion gives
// (0x80000000), so no float-to-int conversion is ever undefined and S stays an ordinary float.
inline float exponential(float v)
{
    const float t = v * log2e;
    const float magnitude = absolute(t);
    float k = t;
    if (magnitude < roundingShift)
    {
        const float rounded = (magnitude + roundingShift) - roundingShift;
        k = floatOf(bitsOf(rounded) | (bitsOf(t) & signBit));
    }
    const float r = (v - k * c1) + k * c2;
    const float p = ((((p5 * r + p4) * r + p3) * r + p2) * r + p1);
    const float q = ((r * r) * p + r) + 1.0f;
    const std::int32_t exponent = (k > -128.0f && k < 128.0f) ? static_cast<std::int32_t>(k) : INT32_MIN;
    const float s = floatOf((static_cast<std::uint32_t>(exponent) << 23) + oneBits);
    return s * q;
}

inline float sigmoid(float z)
{
    const float v = negate(z);
    if (v >= limit)
        return 0.0f;
    if (v <= negate(limit))
        return 1.0f;
    return 1.0f / (exponential(v) + 1.0f);
}

inline float tanh(float z)
{
    const float a = absolute(z);
    float t;
    if (a < smallBound)
    {
        const float m = a * a;
        const float q = ((((q1 * m + q2) * m + q3) * m + q4) * m + q5);
        t = ((q * m) * a) + a;
    }
    else
    {
        const float v = a + a;
        if (v >= limit)
        {
            t = 1.0f;
        }
        else
        {
            const float y = 1.0f / (exponential(v) + 1.0f);
            t = 1.0f - (y + y);
        }
    }
    return floatOf(bitsOf(t) | (bitsOf(z) & signBit));
}
} // namespace lstm_activations
