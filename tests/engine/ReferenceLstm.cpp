/*
 * Computes one LSTM step and its dense output in plain float arithmetic, in a fixed order of
 * operations because float sums depend on it. step() builds its gates from sigmoid() and tanh(),
 * which both rest on exponential(), and carries hidden and cell values between calls in the
 * caller's State. fill() puts the same weights into an engine network, so the two can be compared.
 */
#include "ReferenceLstm.h"

#include "ModelFileReading.h"

#include <cmath>
#include <cstring>

namespace reference
{
std::uint32_t bits(float value)
{
    std::uint32_t result;
    std::memcpy(&result, &value, sizeof result);
    return result;
}

float fromBits(std::uint32_t pattern)
{
    float result;
    std::memcpy(&result, &pattern, sizeof result);
    return result;
}

bool sameFloat(float a, float b)
{
    return bits(a) == bits(b) || (std::isnan(a) && std::isnan(b));
}

namespace
{
const float log2e = fromBits(0x3FB8AA3B);
const float c1 = fromBits(0x3F318000);
const float c2 = fromBits(0x395E8083);
const float p5 = fromBits(0x3AB778CF);
const float p4 = fromBits(0x3C098D8B);
const float p3 = fromBits(0x3D2AA957);
const float p2 = fromBits(0x3E2AA9A5);
const float p1 = fromBits(0x3F000000);
const float limit = fromBits(0x42B0C0A5);
const float bound = fromBits(0x3F200000);
const float q1 = fromBits(0xBBBAF0EA);
const float q2 = fromBits(0x3CA9134E);
const float q3 = fromBits(0xBD5C1E2D);
const float q4 = fromBits(0x3E088393);
const float q5 = fromBits(0xBEAAAA99);
} // namespace

float exponential(float v)
{
    if (std::isnan(v))
        return v;
    // Splits v into k times ln 2 plus a small remainder r, taking the product off in two parts
    // (c1, then the correction c2) to keep more bits of r. For v = 0, k and r are 0, q and s are
    // 1, and the result is 1.
    const float t = v * log2e;
    const float k = std::nearbyint(t); // ties to even in the default rounding mode
    const float r = (v - k * c1) + k * c2;
    const float p = ((((p5 * r + p4) * r + p3) * r + p2) * r + p1);
    const float q = ((r * r) * p + r) + 1.0f;
    const int exponent = static_cast<int>(k); // -127..127 inside the limits
    // Builds 2^k in the float's exponent field: k = 1 gives 128 << 23, which is 2.0; k = -127
    // gives zero.
    const float s = fromBits(static_cast<std::uint32_t>(exponent + 127) << 23);
    return s * q;
}

float sigmoid(float z)
{
    const float v = -z;
    // The cut-offs keep k within what exponential() can scale; a NaN fails both tests and comes
    // out as NaN.
    if (v >= limit)
        return 0.0f;
    if (v <= -limit)
        return 1.0f;
    return 1.0f / (exponential(v) + 1.0f);
}

float tanh(float z)
{
    const float a = std::fabs(z);
    float t;
    if (a < bound)
    {
        const float m = a * a;
        const float q = ((((q1 * m + q2) * m + q3) * m + q4) * m + q5);
        t = ((q * m) * a) + a;
    }
    else
    {
        // Uses 1 - 2 / (e^(2a) + 1), whose subtraction would lose digits near zero, where the
        // polynomial serves instead.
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
    // Everything above worked on |z|; restoring the sign bit also keeps -0.0f negative.
    return std::signbit(z) ? fromBits(bits(t) | 0x80000000u) : t;
}

float step(const FileWeights& w, State& state, const float* x)
{
    const auto preactivation = [&](int block, int u)
    {
        // Block 2, unit 5 is row 85, whose recurrent weights start at 85 * 40 = 3400.
        const int row = 40 * block + u;
        float acc = 0.0f;
        for (int j = 0; j < 40; ++j)
            acc = acc + w.recurrentRows[static_cast<size_t>(row * 40 + j)] * state.hidden[j];
        float input;
        if (w.inputs == 1)
        {
            input = w.inputRows[static_cast<size_t>(row)] * x[0];
        }
        else
        {
            input = 0.0f;
            for (int k = 0; k < w.inputs; ++k)
                input = input + w.inputRows[static_cast<size_t>(row * w.inputs + k)] * x[k];
        }
        const float bias = w.inputBias[static_cast<size_t>(row)] + w.recurrentBias[static_cast<size_t>(row)];
        return (acc + bias) + input;
    };

    float f[40], i[40], o[40], g[40];
    // All gates are computed before any state changes, since preactivation() reads the previous
    // step's hidden values.
    for (int u = 0; u < 40; ++u)
    {
        i[u] = sigmoid(preactivation(0, u));
        f[u] = sigmoid(preactivation(1, u));
        g[u] = tanh(preactivation(2, u));
        o[u] = sigmoid(preactivation(3, u));
    }
    for (int u = 0; u < 40; ++u)
        state.cell[u] = (f[u] * state.cell[u]) + (g[u] * i[u]);
    for (int u = 0; u < 40; ++u)
        state.hidden[u] = tanh(state.cell[u]) * o[u];

    // Lane l sums units l, l + 4, ... l + 36; another grouping could round differently.
    float lane[4];
    for (int l = 0; l < 4; ++l)
    {
        lane[l] = 0.0f;
        for (int k = 0; k < 10; ++k)
            lane[l] = lane[l] + state.hidden[4 * k + l] * w.denseWeights[static_cast<size_t>(4 * k + l)];
    }
    return ((lane[1] + lane[3]) + (lane[0] + lane[2])) + w.denseBias;
}

std::vector<std::vector<float>> rows(const std::vector<float>& values, int rowCount, int columns)
{
    std::vector<std::vector<float>> result(static_cast<size_t>(rowCount));
    for (int r = 0; r < rowCount; ++r)
        result[static_cast<size_t>(r)].assign(values.begin() + r * columns,
                                              values.begin() + (r + 1) * columns);
    return result;
}

template <int N>
void fill(LstmNetwork<N>& network, const FileWeights& w)
{
    network.layer.setInputWeights(transposeMatrix(rows(w.inputRows, 160, N)));
    network.layer.setRecurrentWeights(transposeMatrix(rows(w.recurrentRows, 160, 40)));
    std::vector<float> summed(160);
    // Summed here as in step(), so both sides round the bias alike.
    for (size_t k = 0; k < 160; ++k)
        summed[k] = w.inputBias[k] + w.recurrentBias[k];
    network.layer.setBiases(summed);
    for (int u = 0; u < 40; ++u)
        network.dense.weights[u] = w.denseWeights[static_cast<size_t>(u)];
    network.dense.bias = w.denseBias;
}

// The template's body is visible only here, so other input widths need their own line to link.
template void fill<1>(LstmNetwork<1>&, const FileWeights&);
template void fill<2>(LstmNetwork<2>&, const FileWeights&);
template void fill<3>(LstmNetwork<3>&, const FileWeights&);
} // namespace reference
