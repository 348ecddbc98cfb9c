// Every compiled form of the network step against the independent scalar model, bit for bit, with
// denormals flushed (as the processor runs it) and without.
#include "FloatingPointMode.h"
#include "LstmKernels.h"
#include "ReferenceLstm.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <vector>

namespace
{
using reference::fromBits;
using reference::sameFloat;

// Built from bits so that the branch points are exact. L is about 88.38; halving it only lowers
// the exponent by one, hence the same low digits in L / 2. B is 0.625.
const float limit = fromBits(0x42B0C0A5);     // L
const float halfLimit = fromBits(0x4230C0A5); // L / 2
const float bound = fromBits(0x3F200000);     // B

// Values where the activations change branch or saturate, and the awkward floats.
std::vector<float> edgeValues()
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // 8388608 is 2^23, from which on floats have no fraction bits. FLT_MIN and FLT_TRUE_MIN are
    // the two ends of the denormal range.
    std::vector<float> base = {0.0f,
                               1.0f,
                               0.5f,
                               limit,
                               halfLimit,
                               bound,
                               2.0f * bound,
                               88.0f,
                               87.0f,
                               44.0f,
                               1e-3f,
                               1e-20f,
                               FLT_MIN,
                               FLT_TRUE_MIN,
                               1e-40f,
                               FLT_MAX,
                               1e30f,
                               8388608.0f,
                               inf,
                               nan,
                               fromBits(0x7FA00000), // signalling NaN
                               fromBits(0x7FC12345)};
    std::vector<float> values;
    for (const float v : base)
    {
        // Negating also gives -0 and NaNs with the sign bit set.
        for (const float signedValue : {v, -v})
        {
            values.push_back(signedValue);
            // Infinities and NaNs go in without neighbours. The 18 finite base values give four
            // entries per sign and the other 4 give one, so the list has 18 * 8 + 4 * 2 = 152
            // entries.
            if (std::isfinite(signedValue))
            {
                values.push_back(std::nextafter(signedValue, inf));
                values.push_back(std::nextafter(signedValue, -inf));
                values.push_back(std::nextafter(std::nextafter(signedValue, inf), inf));
            }
        }
    }
    return values;
}

// One way to run the suite: a kernel path with denormals flushed or kept.
struct PathCase
{
    LstmKernelPath path;
    bool flushDenormals;
};

std::string caseName(const testing::TestParamInfo<PathCase>& info)
{
    // Indexed by the enum's value, so the order must match LstmKernelPath. GoogleTest accepts only
    // letters, digits and underscores in these names and needs them to be unique, as in
    // "avx2_flushed".
    const char* names[] = {"portable", "sse2", "avx2", "avx512"};
    return std::string(names[static_cast<int>(info.param.path)]) +
           (info.param.flushDenormals ? "_flushed" : "_denormals");
}

// GoogleTest finds this by its argument type and prints the name in failure messages instead of
// the raw bytes. caseName ignores the index, so 0 will do.
void PrintTo(const PathCase& pathCase, std::ostream* out)
{
    *out << caseName(testing::TestParamInfo<PathCase>(pathCase, 0));
}

class LstmKernelExactness : public testing::TestWithParam<PathCase>
{
protected:
    // A skip here keeps the test body from running, so a body can use kernels without a null
    // check. The null test must come first because the next message reads kernels->name. The mode
    // is set last, so a skipped case never changes it.
    void SetUp() override
    {
        kernels = compiledLstmKernels(GetParam().path);
        if (kernels == nullptr)
            GTEST_SKIP() << "this build does not contain the path";
        if (!cpuRunsLstmKernels(GetParam().path))
            GTEST_SKIP() << "this CPU lacks the instructions of path " << kernels->name;
        if (GetParam().flushDenormals && !ScopedDenormalMode::canFlush())
            GTEST_SKIP() << "no flush-to-zero control on this target";
        mode = std::make_unique<ScopedDenormalMode>(GetParam().flushDenormals);
    }
    // Restores the thread's earlier mode, so that the next test does not inherit flushing. After a
    // skip the pointer is null and this does nothing.
    void TearDown() override { mode.reset(); }

    const LstmKernels* kernels = nullptr;
    std::unique_ptr<ScopedDenormalMode> mode;
};

// Reads 40 floats from in. A failed ASSERT leaves only this function, so a caller that loops has
// to test HasFatalFailure itself.
void expectRowMatches(const LstmKernels& kernels, const float* in)
{
    float sig[40];
    float th[40];
    kernels.activateRow(in, sig, th);
    for (int u = 0; u < 40; ++u)
    {
        ASSERT_TRUE(sameFloat(sig[u], reference::sigmoid(in[u])))
            << "sigmoid of bits " << std::hex << reference::bits(in[u]) << " gave " << reference::bits(sig[u])
            << ", expected " << reference::bits(reference::sigmoid(in[u]));
        ASSERT_TRUE(sameFloat(th[u], reference::tanh(in[u])))
            << "tanh of bits " << std::hex << reference::bits(in[u]) << " gave " << reference::bits(th[u])
            << ", expected " << reference::bits(reference::tanh(in[u]));
    }
}

TEST_P(LstmKernelExactness, ActivationsMatchTheReferenceOverEdgesAndRandomFloats)
{
    std::vector<float> values = edgeValues();
    // Dense sweeps across both limits and the bound, where the branches meet.
    for (const float centre : {limit, halfLimit, bound, 0.0f})
        for (const float sign : {1.0f, -1.0f})
        {
            float v = sign * centre;
            // Climbs 400 floats above the centre, then records 800 values on the way down, from
            // 400 steps above to 399 below. The centre itself is the 401st value.
            for (int i = 0; i < 400; ++i)
                v = std::nextafter(v, std::numeric_limits<float>::infinity());
            for (int i = 0; i < 800; ++i)
            {
                values.push_back(v);
                v = std::nextafter(v, -std::numeric_limits<float>::infinity());
            }
        }
    // The fixed seed repeats the same values on every run with the same standard library; the
    // distributions may differ between libraries.
    std::mt19937 random(12345);
    std::uniform_real_distribution<float> moderate(-100.0f, 100.0f);
    // With no arguments the range is all 32-bit values, so infinities, NaNs and denormals turn up
    // as well.
    std::uniform_int_distribution<std::uint32_t> anyBits;
    for (int i = 0; i < 40000; ++i)
    {
        values.push_back(moderate(random));
        values.push_back(fromBits(anyBits(random)));
    }
    // activateRow takes whole rows. The 152 edge values, 8 * 800 swept and 80000 random ones make
    // 86552, so 8 zeros are added to fill 2164 rows.
    while (values.size() % 40 != 0)
        values.push_back(0.0f);

    for (size_t row = 0; row < values.size(); row += 40)
    {
        expectRowMatches(*kernels, values.data() + row);
        // Stops at the first bad row instead of repeating the failure for the rows after it.
        if (HasFatalFailure())
            return;
    }
}

// Random weights in the file layout, in regimes from small (gates near 0.5) to large (saturated),
// with occasional zero and denormal weights.
reference::FileWeights randomWeights(int inputs, std::mt19937& random, int regime)
{
    std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
    // A power of ten, so magnitudes run from 1e-6 to about 32 and spread evenly over the decades.
    std::uniform_real_distribution<float> exponent(-6.0f, 1.5f);
    std::uniform_int_distribution<int> oneIn(0, 49);
    const auto draw = [&]()
    {
        // In regime 2 one weight in 50 is replaced, half of the time by zero and otherwise by a
        // value of at most 1e-40. The other 49 fall through to the same wide draw as regime 1.
        if (regime == 2 && oneIn(random) == 0)
            return oneIn(random) < 25 ? 0.0f : 1e-40f * uniform(random);
        if (regime == 0)
            return 0.16f * uniform(random);
        const float sign = uniform(random) < 0.0f ? -1.0f : 1.0f;
        return sign * std::pow(10.0f, exponent(random));
    };
    reference::FileWeights w;
    w.inputs = inputs;
    const auto fillValues = [&](std::vector<float>& values, size_t count)
    {
        values.resize(count);
        for (float& v : values)
            v = draw();
    };
    // 160 rows are 4 gates of 40 units, each with one weight per input and 40 recurrent ones. The
    // order of these calls decides which random number goes where, so changing it changes every
    // network.
    fillValues(w.inputRows, static_cast<size_t>(160 * inputs));
    fillValues(w.recurrentRows, 160 * 40);
    fillValues(w.inputBias, 160);
    fillValues(w.recurrentBias, 160);
    fillValues(w.denseWeights, 40);
    w.denseBias = draw();
    return w;
}

// Runs a kernel and the reference side by side on the same weights and inputs, carrying the state
// from step to step. Comparing the output, hidden and cell state after each step makes a
// difference show at the step that caused it, not later through the output alone.
template <int N>
void runRandomNetworks(const LstmKernels& kernels, unsigned seed)
{
    std::mt19937 random(seed);
    const std::vector<float> edges = edgeValues();
    // The range includes both ends, hence the - 1.
    std::uniform_int_distribution<size_t> pickEdge(0, edges.size() - 1);
    std::uniform_int_distribution<int> oneIn(0, 9);
    std::normal_distribution<float> signal(0.0f, 1.5f);

    for (int set = 0; set < 12; ++set)
    {
        // set % 3 goes through the regimes, so the 12 sets give each one four networks.
        const reference::FileWeights weights = randomWeights(N, random, set % 3);
        auto network = std::make_unique<LstmNetwork<N>>();
        reference::fill(*network, weights);
        reference::State state;

        for (int t = 0; t < 120; ++t)
        {
            float x[3];
            // About one input in ten is an edge value. All three are drawn for any width; the
            // network is given the first N.
            for (float& value : x)
                value = oneIn(random) == 0 ? edges[pickEdge(random)] : signal(random);
            // A network of width 1 expects its input in every lane of inputVector. Wider ones take
            // one input per lane and zeros after them: width 2 gets x[0], x[1], 0, 0.
            if (N == 1)
                for (float& lane : network->inputVector)
                    lane = x[0];
            else
                for (int k = 0; k < 4; ++k)
                    network->inputVector[k] = k < N ? x[k] : 0.0f;

            const float expected = reference::step(weights, state, x);
            const float actual = kernels.step<N>(*network);
            ASSERT_TRUE(sameFloat(actual, expected))
                << "width " << N << ", weight set " << set << ", step " << t << ": y bits " << std::hex
                << reference::bits(actual) << ", expected " << reference::bits(expected);
            // Looking at the reference alone is enough, since the asserts have just matched the
            // network to it. Without a restart, one NaN would leave the remaining steps comparing
            // little but NaNs.
            bool poisoned = std::isnan(expected);
            for (int u = 0; u < 40; ++u)
            {
                ASSERT_TRUE(sameFloat(network->layer.hiddenState[u], state.hidden[u]))
                    << "width " << N << ", set " << set << ", step " << t << ", h[" << u << "]";
                ASSERT_TRUE(sameFloat(network->layer.cellState[u], state.cell[u]))
                    << "width " << N << ", set " << set << ", step " << t << ", c[" << u << "]";
                poisoned = poisoned || std::isnan(state.hidden[u]) || std::isnan(state.cell[u]);
            }
            if (poisoned) // a NaN stays until the owner clears the state: start again from zero
            {
                // Both sides have to be cleared together, or the next step would start from
                // different states.
                state = reference::State();
                for (int u = 0; u < 40; ++u)
                    network->layer.hiddenState[u] = network->layer.cellState[u] = 0.0f;
            }
        }
    }
}

TEST_P(LstmKernelExactness, RandomNetworksOfEveryWidthMatchTheReference)
{
    // A failed ASSERT ends only its own call, so the other widths still run and report.
    runRandomNetworks<1>(*kernels, 101);
    runRandomNetworks<2>(*kernels, 202);
    runRandomNetworks<3>(*kernels, 303);
}

// Input weights of 1 and nothing else make z equal to the input, so the edge values reach every
// gate's activation through the whole step (cell and hidden state included).
TEST_P(LstmKernelExactness, EdgeInputsThroughAnIdentityNetwork)
{
    reference::FileWeights weights;
    weights.inputs = 1;
    weights.inputRows.assign(160, 1.0f);
    weights.recurrentRows.assign(160 * 40, 0.0f);
    weights.inputBias.assign(160, 0.0f);
    weights.recurrentBias.assign(160, 0.0f);
    // With dense weights of 1, every hidden value counts in the output, so an error in a single
    // unit can reach y.
    weights.denseWeights.assign(40, 1.0f);
    auto network = std::make_unique<LstmNetwork<1>>();
    reference::fill(*network, weights);
    reference::State state;

    for (const float x : edgeValues())
    {
        for (float& lane : network->inputVector)
            lane = x;
        const float expected = reference::step(weights, state, &x);
        const float actual = kernels->step<1>(*network);
        ASSERT_TRUE(sameFloat(actual, expected)) << "input bits " << std::hex << reference::bits(x);
        for (int u = 0; u < 40; ++u)
            ASSERT_TRUE(sameFloat(network->layer.cellState[u], state.cell[u]));
        // Each edge value starts from a zero state, so a NaN or infinity from one input cannot
        // hide the result of the next.
        state = reference::State();
        for (int u = 0; u < 40; ++u)
            network->layer.hiddenState[u] = network->layer.cellState[u] = 0.0f;
    }
}

TEST_P(LstmKernelExactness, ANewNetworkOutputsZeroWithGatesAtOneHalf)
{
    // Not filled with weights: the test relies on what construction leaves in place. The inputs
    // are not zero, so a stray input weight would show.
    auto network = std::make_unique<LstmNetwork<2>>();
    network->inputVector[0] = 0.75f;
    network->inputVector[1] = -3.0f;
    // Zero bits mean +0; -0 would fail. With z = 0 the sigmoid gates are 0.5 and the candidate is
    // tanh(0) = 0, so the cell is 0.5 * 0 + 0.5 * 0 = 0, the hidden state is 0.5 * tanh(0) = 0,
    // and so is the output.
    EXPECT_EQ(reference::bits(kernels->step<2>(*network)), 0u);
    for (int u = 0; u < 40; ++u)
    {
        EXPECT_EQ(network->layer.gateValues[lstm_shape::forgetGate][u], 0.5f);
        EXPECT_EQ(network->layer.gateValues[lstm_shape::inputGate][u], 0.5f);
        EXPECT_EQ(network->layer.gateValues[lstm_shape::outputGate][u], 0.5f);
        EXPECT_EQ(network->layer.gateValues[lstm_shape::candidateGate][u], 0.0f);
        EXPECT_EQ(network->layer.hiddenState[u], 0.0f);
        EXPECT_EQ(network->layer.cellState[u], 0.0f);
    }
}

// forward() must be the same step whether the layer runs it whole or as gates then updateCellState.
TEST_P(LstmKernelExactness, UpdateCellStateAloneFinishesTheStepOfForward)
{
    std::mt19937 random(7);
    const reference::FileWeights weights = randomWeights(2, random, 1);
    auto whole = std::make_unique<LstmNetwork<2>>();
    reference::fill(*whole, weights);
    for (int t = 0; t < 5; ++t)
    {
        // The first input goes from -0.5 to 0.7 in steps of 0.3; the two lanes beyond width 2 stay
        // zero.
        const float x[4] = {0.3f * static_cast<float>(t) - 0.5f, 0.25f, 0.0f, 0.0f};
        // Copied before forward runs, because the second half of the step needs the cell and
        // hidden state from before it.
        auto split = std::make_unique<LstmNetwork<2>>(*whole);
        kernels->forward<2>(whole->layer, x);
        // Finish the second copy from the first one's gate values: same cell and hidden state.
        for (int g = 0; g < 3; ++g)
            for (int u = 0; u < 40; ++u)
                split->layer.gateValues[g][u] = whole->layer.gateValues[g][u];
        // Only gate rows 0 to 2 were taken over, so this call has to reach the same state without
        // the whole step's fourth row. It is given x for that.
        kernels->updateCellState<2>(split->layer, x);
        for (int u = 0; u < 40; ++u)
        {
            ASSERT_EQ(reference::bits(split->layer.cellState[u]), reference::bits(whole->layer.cellState[u]));
            ASSERT_EQ(reference::bits(split->layer.hiddenState[u]),
                      reference::bits(whole->layer.hiddenState[u]));
        }
    }
}

// Four paths, each with denormals kept and flushed, make eight cases, and every TEST_P above runs
// once for each. Paths that the build or the CPU lacks are still listed and show up as skipped.
std::vector<PathCase> allCases()
{
    std::vector<PathCase> cases;
    for (const auto path :
         {LstmKernelPath::portable, LstmKernelPath::sse2, LstmKernelPath::avx2, LstmKernelPath::avx512})
        for (const bool flush : {false, true})
            cases.push_back({path, flush});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(EveryPath, LstmKernelExactness, testing::ValuesIn(allCases()), caseName);

TEST(LstmKernelChoice, ChoosesTheWidestPathTheCpuRuns)
{
    LstmKernelPath widest = LstmKernelPath::portable;
    // Goes from narrow to wide and keeps the last match: a CPU with AVX2 but no AVX-512 ends at
    // avx2, if the build has it. With no match, the portable path stays the expected one.
    for (const auto path : {LstmKernelPath::sse2, LstmKernelPath::avx2, LstmKernelPath::avx512})
        if (compiledLstmKernels(path) != nullptr && cpuRunsLstmKernels(path))
            widest = path;
    EXPECT_EQ(activeLstmKernels().path, widest) << "active path " << activeLstmKernels().name;
}
} // namespace
