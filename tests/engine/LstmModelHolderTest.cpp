// The model holder's block operations: residual, conditioning ramp, reset and in-place rules.
#include "LstmModelHolder.h"
#include "NetworkComparison.h"
#include "RandomNetworkWeights.h"
#include "ReferenceLstm.h"

#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{
using reference::sameFloat;

// Draws the weights from a generator with a fixed seed, so a failure can be repeated. Tests that
// fill several networks give each its own seed; with equal weights, a mix-up of networks could go
// unnoticed.
template <int N>
void randomise(LstmNetwork<N>& network, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> weight(-0.6f, 0.6f);
    fillWeights(
        network, [&] { return weight(random); }, 3.0f); // the conditioning input matters
}

// Samples between -0.9 and 0.9. The same count and seed give the same signal again, which the NaN
// test uses to repeat a block after reset.
std::vector<float> testSignal(int count, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> sample(-0.9f, 0.9f);
    std::vector<float> signal(static_cast<size_t>(count));
    for (float& x : signal)
        x = sample(random);
    return signal;
}

TEST(LstmModelHolder, ANewHolderPassesAudioThroughUnchanged)
{
    auto holder = std::make_unique<LstmModelHolder>();
    EXPECT_EQ(holder->inputSize, 1);
    const std::vector<float> in = testSignal(64, 1);
    std::vector<float> out(in.size());
    holder->process(in.data(), out.data(), static_cast<int>(in.size()));
    // The output is the network's result plus the input, so exact equality means that an unfilled
    // network adds nothing. The same holds below for the call with a parameter, although inputSize
    // is 1.
    EXPECT_EQ(out, in);
    holder->processWithParameter(in.data(), 0.7f, out.data(), static_cast<int>(in.size()));
    EXPECT_EQ(out, in);
}

// Each call of a sequence names the conditioning values network2 must receive, sample by sample.
struct RampCall
{
    // Handed to processWithParameter as the target of the block's ramp.
    float parameter;
    std::vector<float> expectedValues; // one per sample; the block length is its size
    bool resetBefore = false;
};

struct RampCase
{
    const char* name;
    std::vector<RampCall> calls;
};

const float nan = std::numeric_limits<float>::quiet_NaN();

// A block moves from the previous parameter to the new one in equal steps and reaches it on its
// last sample: from 0 to 0.8 over four samples the step is 0.2, from 0.8 to 0.4 over two it is
// -0.2. An empty block has no samples to ramp over, so 0.5 is simply recorded and the next block
// holds it from its first sample.
const RampCase rampCases[] = {
    {"first call ramps from zero, then holds",
     {{0.8f, {0.2f, 0.4f, 0.6f, 0.8f}}, {0.8f, {0.8f, 0.8f, 0.8f, 0.8f}}}},
    {"a new value ramps from the last one",
     {{0.8f, {0.2f, 0.4f, 0.6f, 0.8f}}, {0.4f, {0.6f, 0.4f}}, {0.4f, {0.4f, 0.4f, 0.4f}}}},
    {"an empty block records the value", {{0.5f, {}}, {0.5f, {0.5f, 0.5f, 0.5f}}}},
    {"reset leaves the ramp alone", {{0.8f, {0.2f, 0.4f, 0.6f, 0.8f}}, {0.8f, {0.8f, 0.8f}, true}}},
    {"a NaN feeds NaN in its block and the next", {{nan, {nan, nan}}, {0.5f, {nan, nan}}, {0.5f, {0.5f}}}},
};

// GoogleTest accepts no spaces in test names, so "reset leaves the ramp alone" becomes
// "reset_leaves_the_ramp_alone". The cast is needed because isalnum is undefined for negative char
// values.
std::string caseName(const testing::TestParamInfo<RampCase>& param)
{
    std::string name = param.param.name;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
}

class HolderRamp : public testing::TestWithParam<RampCase>
{
};

TEST_P(HolderRamp, FeedsTheExpectedConditioningValues)
{
    auto holder = std::make_unique<LstmModelHolder>();
    randomise(holder->network2, 11);
    holder->inputSize = 2;
    // Copied after the weights are filled and before the first block, so both networks start with
    // equal weights and state. From here on they must make the same number of steps.
    auto expectedNetwork = std::make_unique<LstmNetwork<2>>(holder->network2);

    // Goes up with each call, so the blocks of a sequence differ but stay the same from run to
    // run.
    unsigned seed = 100;
    for (const RampCall& call : GetParam().calls)
    {
        if (call.resetBefore)
        {
            // Only the network's memory goes back to zero, here and in the expected network. If
            // reset also forgot the previous parameter, the case's second block would ramp 0.4,
            // 0.8 and not hold 0.8, 0.8.
            holder->reset();
            for (int u = 0; u < 40; ++u)
                expectedNetwork->layer.hiddenState[u] = expectedNetwork->layer.cellState[u] = 0.0f;
        }
        const int count = static_cast<int>(call.expectedValues.size());
        const std::vector<float> in = testSignal(count, seed++);
        // One element longer than the block; the marker in it must survive, which shows that
        // processing stops at the count.
        std::vector<float> out(in.size() + 1, 123.0f);
        holder->processWithParameter(in.data(), call.parameter, out.data(), count);

        for (int i = 0; i < count; ++i)
        {
            const float x = in[static_cast<size_t>(i)];
            const float v = call.expectedValues[static_cast<size_t>(i)];
            expectedNetwork->inputVector[0] = x;
            expectedNetwork->inputVector[1] = v;
            // The two lanes beyond sample and conditioning value must be zero for this network,
            // unlike network1, which gets the sample in each lane.
            expectedNetwork->inputVector[2] = expectedNetwork->inputVector[3] = 0.0f;
            // step() moves the state on, so it runs exactly once per sample and in order; the
            // sample is then added back as the residual.
            const float expected = expectedNetwork->step() + x;
            EXPECT_TRUE(sameFloat(out[static_cast<size_t>(i)], expected))
                << "sample " << i << ": expected conditioning value " << v;
        }
        EXPECT_EQ(out.back(), 123.0f) << "wrote past the block";
        // The stored value is the argument, not the last value fed. In the second NaN block the
        // ramp ends in NaN while 0.5 is stored, which lets the third block hold 0.5 again.
        EXPECT_TRUE(sameFloat(holder->previousParameter, call.parameter));
        // An empty block has no last value, and back() on an empty vector is undefined.
        if (count > 0)
        {
            EXPECT_TRUE(sameFloat(holder->inputs2[1], call.expectedValues.back()));
            EXPECT_TRUE(sameFloat(holder->network2.inputVector[1], call.expectedValues.back()));
            EXPECT_EQ(holder->network2.inputVector[2], 0.0f);
            EXPECT_EQ(holder->network2.inputVector[3], 0.0f);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, HolderRamp, testing::ValuesIn(rampCases), caseName);

template <int N>
bool stateIsZero(const LstmNetwork<N>& network)
{
    // A NaN in the state counts as not zero, because NaN compares unequal to everything.
    for (int u = 0; u < 40; ++u)
        if (network.layer.hiddenState[u] != 0.0f || network.layer.cellState[u] != 0.0f)
            return false;
    return true;
}

// With a non-zero value this stands for a network that has already run; with 0.0f it builds the
// state expected after a reset.
template <int N>
void dirtyState(LstmNetwork<N>& network, float value)
{
    for (int u = 0; u < 40; ++u)
        network.layer.hiddenState[u] = network.layer.cellState[u] = value;
}

// Pairs an inputSize with the network whose state reset must clear: network1 for 1, network2 for
// values such as 2, 0, -1 and 4.
struct ResetCase
{
    int inputSize;
    int clearedNetwork;
};

// The number is the case's position in the list, not its input size, since a minus sign is not
// allowed in a test name. "inputSize3" is the case with size 0.
std::string resetCaseName(const testing::TestParamInfo<ResetCase>& param)
{
    return "inputSize" + std::to_string(param.index);
}

class HolderReset : public testing::TestWithParam<ResetCase>
{
};

TEST_P(HolderReset, ClearsOnlyTheStateOfTheNetworkInUse)
{
    auto holder = std::make_unique<LstmModelHolder>();
    randomise(holder->network1, 1);
    randomise(holder->network2, 2);
    randomise(holder->network3, 3);
    // A different value per network, so that state copied from one to another would show as well
    // as state wrongly cleared.
    dirtyState(holder->network1, 0.25f);
    dirtyState(holder->network2, 0.5f);
    dirtyState(holder->network3, 0.75f);
    holder->inputSize = GetParam().inputSize;
    // Values a new holder would not have, so a reset that touched the ramp would change them.
    holder->previousParameter = 0.3f;
    holder->parameterStep = 0.01f;
    holder->rampActive = true;

    // A full copy made before the reset. Only the network named by the case is then cleared in it,
    // so the comparisons below also catch changes to weights or to the other networks.
    auto expected = std::make_unique<LstmModelHolder>(*holder);
    if (GetParam().clearedNetwork == 1)
        dirtyState(expected->network1, 0.0f);
    else
        dirtyState(expected->network2, 0.0f);

    holder->reset();
    EXPECT_TRUE(sameNetwork(holder->network1, expected->network1));
    EXPECT_TRUE(sameNetwork(holder->network2, expected->network2));
    EXPECT_TRUE(sameNetwork(holder->network3, expected->network3));
    EXPECT_EQ(holder->inputSize, expected->inputSize);
    EXPECT_EQ(holder->previousParameter, 0.3f);
    EXPECT_EQ(holder->parameterStep, 0.01f);
    EXPECT_TRUE(holder->rampActive);
    EXPECT_TRUE(GetParam().clearedNetwork == 1 ? stateIsZero(holder->network1)
                                               : stateIsZero(holder->network2));
}

INSTANTIATE_TEST_SUITE_P(Cases, HolderReset,
                         testing::Values(ResetCase{1, 1}, ResetCase{2, 2}, ResetCase{3, 2}, ResetCase{0, 2},
                                         ResetCase{-1, 2}, ResetCase{4, 2}),
                         resetCaseName);

// In place (out == in) must give the same samples as separate buffers, for all three operations.
TEST(LstmModelHolder, InPlaceProcessingMatchesSeparateBuffers)
{
    auto original = std::make_unique<LstmModelHolder>();
    randomise(original->network1, 21);
    randomise(original->network2, 22);
    randomise(original->network3, 23);
    const std::vector<float> in = testSignal(100, 5);

    using Operation = void (*)(LstmModelHolder&, const float*, float*, int);
    // Lambdas without captures convert to plain function pointers, which gives the three
    // operations one signature despite their different parameters.
    const Operation operations[] = {
        [](LstmModelHolder& h, const float* i, float* o, int n) { h.process(i, o, n); },
        [](LstmModelHolder& h, const float* i, float* o, int n) { h.processWithParameter(i, 0.6f, o, n); },
        [](LstmModelHolder& h, const float* i, float* o, int n)
        { h.processWithTwoParameters(i, 0.2f, -0.4f, o, n); },
    };
    for (const Operation operation : operations)
    {
        // Each operation changes state and ramp, so both runs need their own fresh copy of the
        // same holder.
        auto separate = std::make_unique<LstmModelHolder>(*original);
        auto inPlace = std::make_unique<LstmModelHolder>(*original);
        std::vector<float> out(in.size());
        operation(*separate, in.data(), out.data(), static_cast<int>(in.size()));
        std::vector<float> buffer = in;
        // Input and output are the same memory here. The sample is needed again for the residual,
        // so an operation that stored the output first would add the wrong value.
        operation(*inPlace, buffer.data(), buffer.data(), static_cast<int>(buffer.size()));
        // Compares bit for bit; even a difference in the last place or in the sign of a zero
        // fails.
        EXPECT_EQ(std::memcmp(buffer.data(), out.data(), out.size() * sizeof(float)), 0);
        // Without this, an operation that merely copied its input would pass the comparison above.
        EXPECT_NE(out, in) << "the network should change the signal";
    }
}

TEST(LstmModelHolder, TwoParametersFeedNetwork3AndLeaveTheRampAlone)
{
    auto holder = std::make_unique<LstmModelHolder>();
    randomise(holder->network3, 31);
    // Ramp values that a call with one parameter would use and change; the checks after the call
    // expect them untouched.
    holder->previousParameter = 0.9f;
    holder->parameterStep = 0.125f;
    holder->rampActive = true;
    auto expectedNetwork = std::make_unique<LstmNetwork<3>>(holder->network3);
    const std::vector<float> in = testSignal(16, 8);
    std::vector<float> out(in.size());

    holder->processWithTwoParameters(in.data(), 0.3f, -0.2f, out.data(), static_cast<int>(in.size()));
    for (size_t i = 0; i < in.size(); ++i)
    {
        // Both parameters apply in full from the first sample, with no ramp, in the order sample,
        // first, second; the fourth lane stays zero.
        const float vector[4] = {in[i], 0.3f, -0.2f, 0.0f};
        std::memcpy(expectedNetwork->inputVector, vector, sizeof vector);
        EXPECT_EQ(out[i], expectedNetwork->step() + in[i]) << "sample " << i;
    }
    EXPECT_EQ(holder->inputs3[1], 0.3f);
    EXPECT_EQ(holder->inputs3[2], -0.2f);
    EXPECT_EQ(holder->previousParameter, 0.9f);
    EXPECT_EQ(holder->parameterStep, 0.125f);
    EXPECT_TRUE(holder->rampActive);
    EXPECT_TRUE(stateIsZero(holder->network1));
    EXPECT_TRUE(stateIsZero(holder->network2));
}

TEST(LstmModelHolder, ProcessRunsNetwork1WithTheSampleInEveryLaneAndAddsItBack)
{
    auto holder = std::make_unique<LstmModelHolder>();
    randomise(holder->network1, 41);
    auto expectedNetwork = std::make_unique<LstmNetwork<1>>(holder->network1);
    std::vector<float> block = testSignal(32, 9);
    // The block is processed in place, so the original samples are kept here for the expected
    // result.
    const std::vector<float> in = block;
    holder->process(block.data(), block.data(), static_cast<int>(block.size()));
    for (size_t i = 0; i < in.size(); ++i)
    {
        for (float& lane : expectedNetwork->inputVector)
            lane = in[i];
        EXPECT_EQ(block[i], expectedNetwork->step() + in[i]) << "sample " << i;
    }
    // A count of zero or below must not step the network. The expected network has made 32 steps
    // by now, and one more step in the holder would set their states apart.
    holder->process(block.data(), block.data(), 0);
    holder->process(block.data(), block.data(), -3);
    EXPECT_TRUE(sameNetwork(holder->network1, *expectedNetwork)) << "an empty block ran the network";
}
} // namespace

namespace
{
// A NaN sample poisons the network's state: every later output stays NaN until reset clears it.
TEST(LstmModelHolder, ANanSampleKeepsTheOutputNanUntilReset)
{
    auto holder = std::make_unique<LstmModelHolder>();
    randomise(holder->network1, 51);
    std::vector<float> block = testSignal(8, 12);
    // The samples at 0 and 1 come before the NaN, so their outputs are still numbers; from index 2
    // on the state itself is NaN.
    block[2] = std::numeric_limits<float>::quiet_NaN();
    holder->process(block.data(), block.data(), static_cast<int>(block.size()));
    EXPECT_FALSE(std::isnan(block[1]));
    for (size_t i = 2; i < block.size(); ++i)
        EXPECT_TRUE(std::isnan(block[i])) << "sample " << i;

    // This block holds no NaN of its own, so a NaN at its end can only come from state kept
    // between calls.
    std::vector<float> next = testSignal(8, 13);
    holder->process(next.data(), next.data(), static_cast<int>(next.size()));
    EXPECT_TRUE(std::isnan(next.back()));

    holder->reset();
    // The same signal as before the reset, so only the cleared state can account for the finite
    // outputs. The weights were never affected.
    next = testSignal(8, 13);
    holder->process(next.data(), next.data(), static_cast<int>(next.size()));
    for (const float y : next)
        EXPECT_TRUE(std::isfinite(y));
}
// Holders side by side, as the processor keeps its two: every weight row of every network, in every
// holder, starts on 32 bytes, so the 8-lane loads of no channel cross a cache line.
TEST(LstmModelHolder, EveryRowOfHoldersSideBySideStartsOn32Bytes)
{
    // Array elements follow each other without a gap. If a holder's size were not a multiple of
    // 32, the rows could line up in holder 0 and be off in holder 1, which a single holder would
    // not reveal.
    const auto holders = std::make_unique<std::array<LstmModelHolder, 4>>();
    const auto offset = [](const void* row) { return reinterpret_cast<std::uintptr_t>(row) % 32; };
    // Generic, because the three networks are different types. A failing ASSERT leaves only this
    // lambda, so the remaining networks and holders are still checked.
    const auto expectRowsAligned = [&](const auto& network, const char* name, int holder)
    {
        // The rows must be taken by reference: a copy would have an address of its own that says
        // nothing about the holder.
        for (const auto& gate : network.layer.recurrentWeights)
            for (const auto& row : gate)
                ASSERT_EQ(offset(row), 0u) << name << " of holder " << holder;
        for (const auto& gate : network.layer.inputWeights)
            for (const auto& row : gate)
                ASSERT_EQ(offset(row), 0u) << name << " of holder " << holder;
        for (const auto& row : network.layer.biases)
            ASSERT_EQ(offset(row), 0u) << name << " of holder " << holder;
        ASSERT_EQ(offset(network.layer.hiddenState), 0u) << name << " of holder " << holder;
        ASSERT_EQ(offset(network.dense.weights), 0u) << name << " of holder " << holder;
    };
    int index = 0;
    for (const auto& holder : *holders)
    {
        expectRowsAligned(holder.network1, "network1", index);
        expectRowsAligned(holder.network2, "network2", index);
        expectRowsAligned(holder.network3, "network3", index);
        ++index;
    }
}
} // namespace
