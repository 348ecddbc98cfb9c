// The signal chain against its formula, computed independently by ReferenceChain, and the sequences
// around model changes: the first blocks, a drive-type change, 0-sample blocks, mix, mono.

#include "ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>

namespace
{
using namespace krs::test;

constexpr float tolerance = 2e-5f;

float rms(const juce::AudioBuffer<float>& buffer)
{
    double sum = 0.0;
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            sum += static_cast<double>(buffer.getSample(channel, i)) *
                   static_cast<double>(buffer.getSample(channel, i));
    return static_cast<float>(std::sqrt(sum / std::max(1, buffer.getNumChannels() * buffer.getNumSamples())));
}

struct FormulaCase
{
    const char* name;
    ChainSettings settings;
    int numChannels;
    double sampleRate;
    int blockSize;
};

// ctest shows the case by name, not as raw bytes.
void PrintTo(const FormulaCase& c, std::ostream* os)
{
    *os << c.name << " (" << c.numChannels << " ch, " << c.blockSize << "-sample blocks at " << c.sampleRate
        << " Hz)";
}

class ChainFormulaTest : public testing::TestWithParam<FormulaCase>
{
};

// Steady state: the model is loaded, the fade is over and the gain ramps have ended.
TEST_P(ChainFormulaTest, MatchesTheFormulaOnSteadyStateBlocks)
{
    const auto& c = GetParam();
    auto processor = makeProcessor();
    auto settings = c.settings;
    applySettings(*processor, settings);
    prepare(*processor, c.sampleRate, c.blockSize, c.numChannels);

    ReferenceChain reference(c.sampleRate, c.numChannels);
    const auto modelIndex = driveTypeTable()[static_cast<size_t>(settings.driveType)].modelIndex;
    reference.loadModel(modelDocument(modelIndex));

    const int rampBlocks = static_cast<int>(std::ceil(0.05 * c.sampleRate / c.blockSize)) + 1;
    const int numBlocks = rampBlocks + 8;
    const auto input = makeTestSignal(c.numChannels, numBlocks * c.blockSize, c.sampleRate);
    juce::MidiBuffer midi;

    float steadyRms = 0.0f;
    for (int block = 0; block < numBlocks; ++block)
    {
        const auto in = slice(input, block * c.blockSize, c.blockSize);
        auto out = in;
        processor->processBlock(out, midi);
        const auto expected = reference.process(in, settings);
        if (block < rampBlocks)
            continue;
        EXPECT_LE(maxAbsDifference(out, expected), tolerance) << c.name << ", block " << block;
        steadyRms = std::max(steadyRms, rms(expected));
        if (c.settings.mix == 0.0f)
        {
            EXPECT_EQ(maxAbsDifference(out, in), 0.0f) << c.name << ": mix 0 is the input alone";
        }
    }
    // The tolerance must be small against the signal, or the comparison would see nothing.
    EXPECT_GT(steadyRms, 100.0f * tolerance) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    DriveTypesRatesAndMixes, ChainFormulaTest,
    testing::Values(FormulaCase{"drive type 0, defaults", {0, 0.32f, 0.0f, 100.0f}, 2, 48000.0, 512},
                    FormulaCase{"drive type 1, half mix", {1, 0.9f, -3.0f, 50.0f}, 2, 44100.0, 256},
                    FormulaCase{"drive type 2", {2, 1.5f, 4.0f, 100.0f}, 2, 48000.0, 480},
                    FormulaCase{"drive type 3, mono", {3, 0.6f, -6.0f, 80.0f}, 1, 48000.0, 512},
                    FormulaCase{"drive type 4, 96 kHz", {4, 0.2f, 2.5f, 100.0f}, 2, 96000.0, 1024},
                    FormulaCase{"drive type 5, lowest post gain", {5, 2.0f, -24.0f, 100.0f}, 2, 48000.0, 512},
                    FormulaCase{"mix 0", {0, 1.0f, 12.0f, 0.0f}, 2, 48000.0, 512},
                    FormulaCase{"32 kHz: low-pass below Nyquist", {0, 0.5f, 0.0f, 100.0f}, 2, 32000.0, 256},
                    FormulaCase{"22.05 kHz, mono", {2, 0.5f, 0.0f, 100.0f}, 1, 22050.0, 128}),
    [](const testing::TestParamInfo<FormulaCase>& param) { return "case" + std::to_string(param.index); });

// The fade after a model load: one silent block on the processed path, then ramps to 0.1 and 0.2.
// A 0-sample first block loads the model and uses up the silent block; a second prepareToPlay then
// snaps the mix and post gains to their targets, so that every following block can be compared.
TEST(SignalChainTest, FadeAndTrimSequenceAfterTheFirstLoadAndAfterADriveTypeChange)
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 256;
    auto processor = makeProcessor();
    ChainSettings settings{0, 0.7f, 0.0f, 100.0f};
    applySettings(*processor, settings);
    prepare(*processor, sampleRate, blockSize, 2);

    juce::MidiBuffer midi;
    juce::AudioBuffer<float> empty(2, 0);
    processor->processBlock(empty, midi);
    processor->prepareToPlay(sampleRate, blockSize);

    // The reference after the same steps: the model loaded, one fade block gone, the trim at 0.2 and the
    // drive at 2.5 * predrive already.
    ReferenceChain reference(sampleRate, 2);
    reference.loadModel(modelDocument(5));
    reference.fadeBlocksRemaining = 2;
    reference.lastTrim = 0.2f;
    reference.lastPreDrive = settings.preDrive;

    const auto input = makeTestSignal(2, 12 * blockSize, sampleRate);
    for (int block = 0; block < 12; ++block)
    {
        if (block == 6)
        {
            // Drive types 0 and 2 share the post gain, so no gain ramp starts with the change.
            settings.driveType = 2;
            applySettings(*processor, settings);
            reference.loadModel(modelDocument(3));
        }
        const auto in = slice(input, block * blockSize, blockSize);
        auto out = in;
        processor->processBlock(out, midi);
        const auto expected = reference.process(in, settings);
        EXPECT_LE(maxAbsDifference(out, expected), tolerance) << "block " << block;
    }
}

TEST(SignalChainTest, FirstBlockAfterConstructionIsSilentOnTheProcessedPath)
{
    auto processor = makeProcessor();
    prepare(*processor, 48000.0, 512, 2);
    juce::MidiBuffer midi;
    auto block = makeTestSignal(2, 512, 48000.0);
    processor->processBlock(block, midi);
    EXPECT_EQ(rms(block), 0.0f);

    auto next = makeTestSignal(2, 512, 48000.0);
    processor->processBlock(next, midi);
    EXPECT_GT(rms(next), 0.0f);
}

// A drive-type change seen by a 0-sample block loads the new model there and counts as the silent
// fade block; the following block already ramps from 0 towards 0.1 with the new model.
TEST(SignalChainTest, ZeroSampleBlockLoadsOnADriveTypeChange)
{
    constexpr double sampleRate = 44100.0;
    constexpr int blockSize = 300;
    auto processor = makeProcessor();
    ChainSettings settings{2, 0.4f, 0.0f, 100.0f};
    applySettings(*processor, settings);
    prepare(*processor, sampleRate, blockSize, 2);

    juce::MidiBuffer midi;
    const auto input = makeTestSignal(2, 20 * blockSize, sampleRate);
    for (int block = 0; block < 12; ++block)
    {
        auto out = slice(input, block * blockSize, blockSize);
        processor->processBlock(out, midi);
    }

    settings.driveType = 0;
    applySettings(*processor, settings);
    juce::AudioBuffer<float> empty(2, 0);
    processor->processBlock(empty, midi);
    processor->prepareToPlay(sampleRate, blockSize); // clears the filters, so the reference can start here

    ReferenceChain reference(sampleRate, 2);
    reference.loadModel(modelDocument(3));
    reference.loadModel(modelDocument(5));
    reference.clearState();
    reference.fadeBlocksRemaining = 2;
    reference.lastTrim = 0.2f;
    reference.lastPreDrive = settings.preDrive;
    for (int block = 12; block < 18; ++block)
    {
        const auto in = slice(input, block * blockSize, blockSize);
        auto out = in;
        processor->processBlock(out, midi);
        EXPECT_LE(maxAbsDifference(out, reference.process(in, settings)), tolerance) << "block " << block;
    }
}

TEST(SignalChainTest, PreDriveChangeRampsOverOneBlock)
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;
    auto processor = makeProcessor();
    ChainSettings settings{1, 0.3f, 0.0f, 100.0f};
    applySettings(*processor, settings);
    prepare(*processor, sampleRate, blockSize, 2);
    ReferenceChain reference(sampleRate, 2);
    reference.loadModel(modelDocument(4));

    juce::MidiBuffer midi;
    const auto input = makeTestSignal(2, 16 * blockSize, sampleRate);
    for (int block = 0; block < 16; ++block)
    {
        if (block == 9)
        {
            settings.preDrive = 1.7f;
            applySettings(*processor, settings);
        }
        const auto in = slice(input, block * blockSize, blockSize);
        auto out = in;
        processor->processBlock(out, midi);
        const auto expected = reference.process(in, settings);
        if (block >= 7)
        {
            EXPECT_LE(maxAbsDifference(out, expected), tolerance) << "block " << block;
        }
    }
}

TEST(SignalChainTest, ZeroSampleBlocksInSteadyStateChangeNothing)
{
    auto processor = makeProcessor();
    prepare(*processor, 48000.0, 512, 2);
    juce::MidiBuffer midi;
    const auto input = makeTestSignal(2, 512 * 12, 48000.0);
    auto twin = makeProcessor();
    prepare(*twin, 48000.0, 512, 2);
    for (int block = 0; block < 12; ++block)
    {
        auto a = slice(input, block * 512, 512);
        auto b = a;
        juce::AudioBuffer<float> empty(2, 0);
        processor->processBlock(a, midi);
        if (block > 6)
            processor->processBlock(empty, midi);
        twin->processBlock(b, midi);
        EXPECT_EQ(maxAbsDifference(a, b), 0.0f) << "block " << block;
    }
}
// The analysis window holds the two meter mixes: run the task's analysis once by hand on the newest
// 20 ms and compare it with the same followers fed with the reference's mixes.
TEST(SignalChainTest, GainReductionAnalysisReceivesTheModelInputAndTheFadedOutput)
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 480; // two blocks make the 960-sample window
    struct MeterCase
    {
        const char* name;
        int numChannels;
        float mix;
    };
    for (const auto& c :
         {MeterCase{"stereo", 2, 100.0f}, MeterCase{"mono", 1, 100.0f}, MeterCase{"stereo, mix 0", 2, 0.0f}})
    {
        auto processor = makeProcessor();
        ChainSettings settings{4, 0.9f, 0.0f, c.mix};
        applySettings(*processor, settings);
        prepare(*processor, sampleRate, blockSize, c.numChannels);
        ReferenceChain reference(sampleRate, c.numChannels);
        reference.loadModel(modelDocument(1));

        const auto input = makeTestSignal(c.numChannels, 12 * blockSize, sampleRate);
        juce::AudioBuffer<float> window(2, 2 * blockSize);
        juce::MidiBuffer midi;
        for (int block = 0; block < 12; ++block)
        {
            const auto in = slice(input, block * blockSize, blockSize);
            auto out = in;
            processor->processBlock(out, midi);
            reference.process(in, settings);
            if (block >= 10)
                for (int channel = 0; channel < 2; ++channel)
                    window.copyFrom(channel, (block - 10) * blockSize, reference.meter, channel, 0,
                                    blockSize);
        }

        juce::dsp::BallisticsFilter<float> followers;
        followers.prepare({sampleRate, static_cast<juce::uint32>(blockSize), 2});
        followers.setAttackTime(100.0f);
        followers.setReleaseTime(1100.0f);
        followers.setLevelCalculationType(juce::dsp::BallisticsFilterLevelCalculationType::RMS);
        float in = 0.0f, processed = 0.0f;
        for (int i = 0; i < window.getNumSamples(); ++i)
        {
            in = followers.processSample(0, std::abs(window.getSample(0, i)));
            processed = followers.processSample(1, std::abs(window.getSample(1, i)));
        }
        const double expectedDb =
            20.0 * std::log10(static_cast<double>(processed) / std::pow(static_cast<double>(in), 1.3));

        processor->gainReductionTask.performTask();
        EXPECT_NEAR(processor->gainReductionTask.getGainReductionDb(), expectedDb, 1e-3) << c.name;
        EXPECT_GT(std::abs(expectedDb), 0.1) << c.name;
    }
}

// Without a model there is no model input to measure: the analysis reads no gain reduction.
TEST(SignalChainTest, GainReductionIsZeroWithoutAModel)
{
    {
        // A model file that is there but does not load leaves the first blocks without a model.
        auto processor = makeProcessor();
        ASSERT_TRUE(modelFile(5).replaceWithText("not a model"));
        prepare(*processor, 48000.0, 480, 2);
        juce::MidiBuffer midi;
        const auto input = makeTestSignal(2, 480, 48000.0);
        for (int block = 0; block < 6; ++block)
        {
            auto out = input;
            processor->processBlock(out, midi);
        }
        processor->gainReductionTask.performTask();
        EXPECT_EQ(processor->gainReductionTask.getGainReductionDb(), 0.0f);
    }
}
TEST(SignalChainTest, BlockBeforePrepareToPlayIsSilent)
{
    auto processor = makeProcessor();
    juce::MidiBuffer midi;
    auto block = makeTestSignal(2, 256, 44100.0);
    processor->processBlock(block, midi);
    EXPECT_EQ(block.getMagnitude(0, 256), 0.0f);

    // Preparing afterwards starts the chain as usual: the first prepared block loads the model.
    prepare(*processor, 44100.0, 256, 2);
    ReferenceChain reference(44100.0, 2);
    reference.loadModel(modelDocument(5));
    ChainSettings settings;
    applySettings(*processor, settings);
    const auto input = makeTestSignal(2, 16 * 256, 44100.0);
    for (int index = 0; index < 16; ++index)
    {
        const auto in = slice(input, index * 256, 256);
        auto out = in;
        processor->processBlock(out, midi);
        const auto expected = reference.process(in, settings);
        if (index >= 10)
        {
            EXPECT_LE(maxAbsDifference(out, expected), tolerance) << "block " << index;
        }
    }
}
} // namespace

// Every filter of the chain stays stable at every rate up to 768 kHz: the output stays finite and
// at the level it has at ordinary rates. Made in float, the 35 Hz high-pass had a pole on or beyond
// the unit circle at the highest rates, and the output grew without bound.
class HighRateStabilityTest : public testing::TestWithParam<double>
{
};

TEST_P(HighRateStabilityTest, OutputStaysFiniteAndBounded)
{
    const double sampleRate = GetParam();
    const int blockSize = 4096;
    auto processor = makeProcessor();
    ChainSettings settings{0, 0.32f, 0.0f, 100.0f};
    applySettings(*processor, settings);
    prepare(*processor, sampleRate, blockSize, 1);

    const int numBlocks = std::max(8, static_cast<int>(std::ceil(0.35 * sampleRate / blockSize)));
    const auto input = makeTestSignal(1, blockSize, sampleRate);
    juce::MidiBuffer midi;
    float lastPeak = 0.0f;
    for (int block = 0; block < numBlocks; ++block)
    {
        auto out = input;
        processor->processBlock(out, midi);
        for (int i = 0; i < blockSize; ++i)
            ASSERT_TRUE(std::isfinite(out.getSample(0, i))) << "block " << block << ", sample " << i;
        lastPeak = out.getMagnitude(0, 0, blockSize);
    }
    EXPECT_GT(lastPeak, 0.01f) << "the chain is heard";
    EXPECT_LT(lastPeak, 2.0f) << "an input of peak 0.4 stays near its level";
}

INSTANTIATE_TEST_SUITE_P(Rates, HighRateStabilityTest,
                         testing::Values(8000.0, 22050.0, 44100.0, 96000.0, 192000.0, 384000.0, 705600.0,
                                         750000.0, 768000.0),
                         [](const testing::TestParamInfo<double>& rate)
                         { return std::to_string(static_cast<int>(rate.param)) + "Hz"; });
