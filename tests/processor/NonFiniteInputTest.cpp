// Non-finite input (NaN, either infinity, or a sample so large that it overflows in the filters): the
// block that carries it gives finite output, and from the next block on the output is exactly what
// the chain gives after a fresh prepareToPlay.

#include "ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cfloat>
#include <limits>
#include <ostream>
#include <string>

namespace
{
using namespace krs::test;

struct PoisonCase
{
    const char* name;
    float value;
    int channel; // -1: both
    float mix;
};

void PrintTo(const PoisonCase& c, std::ostream* os)
{
    *os << c.name;
}

class NonFiniteInputTest : public testing::TestWithParam<PoisonCase>
{
};

TEST_P(NonFiniteInputTest, TheBlockIsFiniteAndTheNextOnesAreAsAfterAFreshReset)
{
    const auto& c = GetParam();
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;
    constexpr int blocksBefore = 10; // model loaded, fade and gain ramps over
    constexpr int blocksAfter = 12;
    const auto input = makeTestSignal(2, (blocksBefore + 1 + blocksAfter) * blockSize, sampleRate);
    ChainSettings settings{1, 0.7f, -2.0f, c.mix};
    juce::MidiBuffer midi;

    auto poisoned = makeProcessor();
    auto reset = makeProcessor();
    for (auto* processor : {poisoned.get(), reset.get()})
    {
        applySettings(*processor, settings);
        prepare(*processor, sampleRate, blockSize, 2);
    }

    for (int block = 0; block < blocksBefore; ++block)
    {
        auto a = slice(input, block * blockSize, blockSize);
        auto b = a;
        poisoned->processBlock(a, midi);
        reset->processBlock(b, midi);
    }

    auto bad = slice(input, blocksBefore * blockSize, blockSize);
    for (int channel = 0; channel < 2; ++channel)
        if (c.channel < 0 || c.channel == channel)
            for (int i : {3, 200, 201, 511})
                bad.setSample(channel, i, c.value);
    // The other instance hears the bad samples as silence.
    auto silenced = bad;
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < blockSize; ++i)
            if (!std::isfinite(silenced.getSample(channel, i)))
                silenced.setSample(channel, i, 0.0f);
    poisoned->processBlock(bad, midi);
    reset->processBlock(silenced, midi);
    // The meter's analysis looks at the window that holds the bad block (run here, not on its thread).
    poisoned->gainReductionTask.performTask();
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < blockSize; ++i)
            ASSERT_TRUE(std::isfinite(bad.getSample(channel, i)))
                << "channel " << channel << ", sample " << i;
    EXPECT_EQ(maxAbsDifference(bad, silenced), 0.0f) << "the bad samples are heard as silence";

    // The other instance is reset where the poisoned one met the bad block.
    reset->prepareToPlay(sampleRate, blockSize);
    for (int block = blocksBefore + 1; block < blocksBefore + 1 + blocksAfter; ++block)
    {
        auto a = slice(input, block * blockSize, blockSize);
        auto b = a;
        poisoned->processBlock(a, midi);
        reset->processBlock(b, midi);
        ASSERT_EQ(maxAbsDifference(a, b), 0.0f) << "block " << block;
        ASSERT_GT(a.getMagnitude(0, blockSize), 0.01f) << "block " << block;
        poisoned->gainReductionTask.performTask();
        reset->gainReductionTask.performTask();
    }

    // The meter reads on as the reset instance's does (its followers never took the bad samples in;
    // -100 dB is the floor a follower that has seen a NaN stays at).
    const float shown = poisoned->gainReductionTask.getGainReductionDb();
    const float shownAfterReset = reset->gainReductionTask.getGainReductionDb();
    ASSERT_GT(shownAfterReset, -100.0f);
    EXPECT_TRUE(std::isfinite(shown));
    EXPECT_NEAR(shown, shownAfterReset, 3.0f);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NonFiniteInputTest,
    testing::Values(PoisonCase{"NaN in channel 0", std::numeric_limits<float>::quiet_NaN(), 0, 100.0f},
                    PoisonCase{"NaN in both at mix 0", std::numeric_limits<float>::quiet_NaN(), -1, 0.0f},
                    PoisonCase{"+inf in channel 1 at half mix", std::numeric_limits<float>::infinity(), 1,
                               50.0f},
                    PoisonCase{"-inf in both", -std::numeric_limits<float>::infinity(), -1, 100.0f},
                    PoisonCase{"the largest float in channel 0", FLT_MAX, 0, 100.0f},
                    PoisonCase{"the largest negative float in both at mix 0", -FLT_MAX, -1, 0.0f}),
    [](const testing::TestParamInfo<PoisonCase>& poison)
    {
        std::string name = poison.param.name;
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    });
} // namespace
