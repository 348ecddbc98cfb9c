// The activations' known values, held by the test model, the engine's scalar functions and every
// compiled vector path alike.
#include "FloatingPointMode.h"
#include "LstmActivations.h"
#include "LstmKernels.h"
#include "ReferenceLstm.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace
{
using reference::fromBits;

enum class Function
{
    sigmoid,
    tanh
};

// One input with its exact result. Both are bit patterns, so a row can tell -0 from 0 and pin the
// last bit of a result.
struct KnownValue
{
    Function function;
    std::uint32_t input;
    std::uint32_t expected;
    // Set where the result depends on flushing: sigmoid(-88) is about 6e-39, below the smallest
    // normal float of about 1.2e-38, so it becomes 0 only in that mode.
    bool flushDenormals;
};

// As an expected value it stands for any NaN, since expectKnown does not compare NaN bits.
constexpr std::uint32_t nanBits = 0x7FC00000;

// L is act::limit (about 88.38) and B is act::smallBound (0.625) from the constants test below.
// The inputs 3F1FFFFF and 3F200000 are neighbouring floats on either side of B, and their results
// are neighbours too.
const KnownValue knownValues[] = {
    {Function::sigmoid, 0x3F800000, 0x3F3B26A8, false}, // sigmoid(1)
    {Function::sigmoid, 0xBF800000, 0x3E89B2B1, false}, // sigmoid(-1)
    {Function::sigmoid, 0x00000000, 0x3F000000, false}, // sigmoid(0) = 0.5
    {Function::sigmoid, 0x80000000, 0x3F000000, false}, // sigmoid(-0) = 0.5
    {Function::sigmoid, 0xC2B0C0A5, 0x00000000, false}, // sigmoid(-L) = 0
    {Function::sigmoid, 0x42B0C0A5, 0x3F800000, false}, // sigmoid(L) = 1
    {Function::sigmoid, 0x7F800000, 0x3F800000, false}, // sigmoid(+inf) = 1
    {Function::sigmoid, 0xFF800000, 0x00000000, false}, // sigmoid(-inf) = 0
    {Function::sigmoid, 0xC2B00000, 0x00000000, true},  // sigmoid(-88), below the normals, flushed
    {Function::sigmoid, nanBits, nanBits, false},       // NaN passes through
    {Function::tanh, 0x3F000000, 0x3EEC9A9F, false},    // tanh(0.5), polynomial
    {Function::tanh, 0x3F800000, 0x3F42F7D6, false},    // tanh(1), exponential
    {Function::tanh, 0x3F1FFFFF, 0x3F0DFA3F, false},    // just below B: polynomial
    {Function::tanh, 0x3F200000, 0x3F0DFA40, false},    // B itself: exponential
    {Function::tanh, 0x00000000, 0x00000000, false},    // tanh(0) = 0
    {Function::tanh, 0x80000000, 0x80000000, false},    // tanh(-0) = -0
    {Function::tanh, 0x4230C0A5, 0x3F800000, false},    // tanh(L/2) = 1
    {Function::tanh, 0xC230C0A5, 0xBF800000, false},    // tanh(-L/2) = -1
    {Function::tanh, 0x7F800000, 0x3F800000, false},    // tanh(+inf) = 1
    {Function::tanh, 0xFF800000, 0xBF800000, false},    // tanh(-inf) = -1
    {Function::tanh, nanBits, nanBits, false},          // NaN passes through
};

std::string describe(const KnownValue& row)
{
    char text[96];
    std::snprintf(text, sizeof text, "%s(%08X)%s", row.function == Function::sigmoid ? "sigmoid" : "tanh",
                  static_cast<unsigned>(row.input), row.flushDenormals ? " flushed" : "");
    return text;
}

void expectKnown(const KnownValue& row, float actual, const char* where)
{
    const float expected = fromBits(row.expected);
    // Other values are compared as bits, because == on floats would accept -0 for 0.
    if (std::isnan(expected))
        EXPECT_TRUE(std::isnan(actual)) << where << ": " << describe(row);
    else
        EXPECT_EQ(reference::bits(actual), row.expected)
            << where << ": " << describe(row) << " gave " << std::hex << reference::bits(actual);
}

TEST(LstmActivationValues, EveryFormGivesTheKnownBits)
{
    for (const KnownValue& row : knownValues)
    {
        // Without control of the mode, a flushed row has no fixed expected value, so it is left
        // out.
        if (row.flushDenormals && !ScopedDenormalMode::canFlush())
            continue;
        // Set before any form is called and restored at the end of each pass, so one row's mode
        // does not reach the next.
        const ScopedDenormalMode mode(row.flushDenormals);
        const float input = fromBits(row.input);
        const bool isSigmoid = row.function == Function::sigmoid;

        expectKnown(row, isSigmoid ? reference::sigmoid(input) : reference::tanh(input), "test model");
        expectKnown(row, isSigmoid ? lstm_activations::sigmoid(input) : lstm_activations::tanh(input),
                    "engine scalar");

        for (const auto path : {LstmKernelPath::sse2, LstmKernelPath::avx2, LstmKernelPath::avx512})
        {
            const LstmKernels* kernels = compiledLstmKernels(path);
            // The null test comes first: a path may be absent from the build whatever the CPU can
            // run.
            if (kernels == nullptr || !cpuRunsLstmKernels(path))
                continue; // the exactness suite reports the skipped paths
            // All 40 lanes get the same input, so a lane that is handled differently shows up. A
            // row is ten SSE registers or five AVX2 registers, but two and a half AVX-512 ones.
            std::vector<float> in(40, input);
            float sig[40];
            float th[40];
            // One call fills both outputs; only the one this row is about is compared.
            kernels->activateRow(in.data(), sig, th);
            for (int u = 0; u < 40; ++u)
                expectKnown(row, isSigmoid ? sig[u] : th[u], kernels->name);
        }
    }
}

// Compares bits, so a constant that is off by a single unit in the last place fails here by
// itself, before it has to be traced back from a wrong activation.
TEST(LstmActivationValues, ConstantsHaveTheirBitPatterns)
{
    namespace act = lstm_activations;
    const std::pair<float, std::uint32_t> constants[] = {
        {act::log2e, 0x3FB8AA3B}, {act::c1, 0x3F318000},         {act::c2, 0x395E8083}, {act::p5, 0x3AB778CF},
        {act::p4, 0x3C098D8B},    {act::p3, 0x3D2AA957},         {act::p2, 0x3E2AA9A5}, {act::p1, 0x3F000000},
        {act::limit, 0x42B0C0A5}, {act::smallBound, 0x3F200000}, {act::q1, 0xBBBAF0EA}, {act::q2, 0x3CA9134E},
        {act::q3, 0xBD5C1E2D},    {act::q4, 0x3E088393},         {act::q5, 0xBEAAAA99}};
    for (const auto& [value, pattern] : constants)
        EXPECT_EQ(reference::bits(value), pattern);
}
} // namespace
