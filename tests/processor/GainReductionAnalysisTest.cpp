// The gain-reduction analysis, fed windows directly (runTask) after a real prepare.

#include "GainReductionMeter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <string>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int windowLength = 960; // 20 ms at 48 kHz
constexpr float sentinel = 42.0f;

juce::AudioBuffer<float> constantWindow(float input, float output, int numSamples = windowLength)
{
    juce::AudioBuffer<float> window(2, numSamples);
    juce::FloatVectorOperations::fill(window.getWritePointer(0), input, numSamples);
    juce::FloatVectorOperations::fill(window.getWritePointer(1), output, numSamples);
    return window;
}

// 200 windows of 20 ms are 4 s of fed samples: far past the 100 ms attack.
void feed(GainReductionMeter::BackgroundTask& task, const juce::AudioBuffer<float>& window, int times = 200)
{
    for (int i = 0; i < times; ++i)
        task.runTask(window);
}

struct SettledCase
{
    const char* name;
    float input;
    float output;
    float expectedDb;
};

// ctest shows the case by name, not as raw bytes.
void PrintTo(const SettledCase& c, std::ostream* os)
{
    *os << c.name << " (in " << c.input << ", out " << c.output << ", " << c.expectedDb << " dB)";
}

class GainReductionSettles : public testing::TestWithParam<SettledCase>
{
};

TEST_P(GainReductionSettles, AtTheExpectedValue)
{
    const auto& c = GetParam();
    GainReductionMeter::BackgroundTask task;
    task.prepare(sampleRate, 512, 2);
    task.gainReductionDb.store(sentinel);

    feed(task, constantWindow(c.input, c.output));
    EXPECT_NEAR(task.getGainReductionDb(), c.expectedDb, 0.01);
}

constexpr float nan = std::numeric_limits<float>::quiet_NaN();

INSTANTIATE_TEST_SUITE_P(Cases, GainReductionSettles,
                         testing::Values(SettledCase{"BothSilent", 0.0f, 0.0f, 0.0f},
                                         SettledCase{"SilentInput", 0.0f, 1.0f, 0.0f},
                                         SettledCase{"BothFull", 1.0f, 1.0f, 0.0f},
                                         SettledCase{"HalfOut", 1.0f, 0.5f, -6.02f},
                                         SettledCase{"BothHalfReadsPositive", 0.5f, 0.5f, 1.81f},
                                         SettledCase{"HalfAndQuarter", 0.5f, 0.25f, -4.21f},
                                         SettledCase{"NegativeSamplesAsMagnitudes", -0.5f, -0.25f, -4.21f},
                                         SettledCase{"VeryQuietOutputHitsTheFloor", 1.0f, 1.0e-6f, -100.0f},
                                         SettledCase{"SilentOutputHitsTheFloor", 1.0f, 0.0f, -100.0f},
                                         SettledCase{"NaNInput", nan, 0.5f, -100.0f},
                                         SettledCase{"NaNOutput", 1.0f, nan, -100.0f}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(GainReductionAnalysis, EmptyOrOneChannelWindowReadsZero)
{
    GainReductionMeter::BackgroundTask task;
    task.prepare(sampleRate, 512, 2);

    feed(task, constantWindow(1.0f, 0.5f));
    ASSERT_NEAR(task.getGainReductionDb(), -6.02, 0.01);
    task.runTask(juce::AudioBuffer<float>(2, 0));
    EXPECT_EQ(task.getGainReductionDb(), 0.0f);

    feed(task, constantWindow(1.0f, 0.5f), 1);
    juce::AudioBuffer<float> mono(1, windowLength);
    mono.clear();
    task.runTask(mono);
    EXPECT_EQ(task.getGainReductionDb(), 0.0f);
}

TEST(GainReductionAnalysis, FollowersRestartAfterPrepareButTheValueStays)
{
    GainReductionMeter::BackgroundTask task;
    task.prepare(sampleRate, 512, 2);
    feed(task, constantWindow(1.0f, 0.5f));
    ASSERT_NEAR(task.getGainReductionDb(), -6.02, 0.01);

    task.prepare(sampleRate, 512, 2);
    task.reset();
    EXPECT_NEAR(task.getGainReductionDb(), -6.02, 0.01);

    // From zero, after one window an RMS follower of a constant x reads |x| sqrt(1 - k^n), with
    // k = exp(-2 pi 1000 / (rate 100 ms)); the result leans on that partial input level.
    const double k = std::exp(-2.0 * juce::MathConstants<double>::pi * 1000.0 / (sampleRate * 100.0));
    const double level = std::sqrt(1.0 - std::pow(k, windowLength));
    const double expected = 20.0 * std::log10(0.5 * level / std::pow(level, 1.3));
    task.runTask(constantWindow(1.0f, 0.5f));
    EXPECT_NEAR(task.getGainReductionDb(), expected, 0.01);
    EXPECT_GT(task.getGainReductionDb(), -5.9f);
}

TEST(GainReductionAnalysis, WindowIsTwentyMillisecondsEveryFourMilliseconds)
{
    struct Case
    {
        double rate;
        int samples;
    };
    for (auto c : {Case{44100.0, 882}, Case{48000.0, 960}, Case{96000.0, 1920}})
    {
        GainReductionMeter::BackgroundTask task;
        task.prepare(c.rate, 512, 2);
        EXPECT_EQ(task.performTask(), 4) << c.rate;

        // A window of zeros after prepare reads as a silent input.
        task.gainReductionDb.store(sentinel);
        task.performTask();
        EXPECT_EQ(task.getGainReductionDb(), 0.0f);

        // The window is exactly the newest samples: a pulse just older than the window is not seen.
        juce::AudioBuffer<float> block(2, c.samples + 1);
        block.clear();
        block.setSample(0, 0, 1.0f);
        block.setSample(1, 0, 1.0f);
        task.pushSamples(block);
        task.performTask();
        EXPECT_EQ(task.getGainReductionDb(), 0.0f) << c.rate;

        // ...and one at the window's first sample is.
        block.setSize(2, c.samples, true);
        task.pushSamples(block);
        task.performTask();
        EXPECT_NE(task.getGainReductionDb(), 0.0f) << c.rate;
    }
}
} // namespace
