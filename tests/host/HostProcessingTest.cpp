// What a host hears: the bundle's output through JUCE's VST3 hosting must be the processor's own
// output, sample for sample. The reference comes from the processor linked directly, run in a
// helper process (krs_host_direct_render) with the same input, block size and parameter texts.

#include "HostTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>

namespace krs::hosttest
{
namespace
{
struct RenderCase
{
    const char* what;
    int numChannels;
    RenderSetup setup;
};

// What ctest prints for GetParam(): the case by its name and its render setup.
void PrintTo(const RenderCase& renderCase, std::ostream* os)
{
    *os << renderCase.what << " (" << renderCase.numChannels << " ch, " << renderCase.setup.blockSize
        << "-sample blocks at " << renderCase.setup.rate << " Hz";
    for (const auto& [name, text] : renderCase.setup.settings)
        *os << ", " << name << " " << text;
    for (const auto& change : renderCase.setup.changes)
        *os << ", " << change.name << " " << change.text << " at sample " << change.atSample;
    *os << ")";
}

bool isSilent(const juce::AudioBuffer<float>& buffer)
{
    return buffer.getMagnitude(0, buffer.getNumSamples()) == 0.0f;
}

class HostProcessing : public ::testing::TestWithParam<RenderCase>
{
};

TEST_P(HostProcessing, HostHearsExactlyWhatTheProcessorProduces)
{
    const auto& renderCase = GetParam();
    const auto input = makeTestSignal(renderCase.numChannels, static_cast<int>(0.6 * sampleRate));

    const auto direct = renderDirectly(input, renderCase.setup);
    const auto hosted = renderThroughHost(input, renderCase.setup);

    ASSERT_EQ(direct.getNumChannels(), renderCase.numChannels);
    ASSERT_FALSE(isSilent(direct)) << "a silent reference would prove nothing";
    EXPECT_EQ(describeDifference(direct, hosted), "");
}

const Settings driveType3{{"Drive Switch", "3"}, {"PreAmp", "1.2"}, {"Post Gain", "-6"}, {"Mix", "50"}};

INSTANTIATE_TEST_SUITE_P(
    Settings, HostProcessing,
    ::testing::Values(
        RenderCase{"StereoDefaults", 2, {}},
        RenderCase{"StereoDriveType3OddBlocks", 2, {480, sampleRate, driveType3, {}}},
        RenderCase{
            "MonoDriveType5SmallBlocks", 1, {64, sampleRate, {{"Drive Switch", "5"}, {"PreAmp", "2"}}, {}}},
        RenderCase{"StereoDryOnly", 2, {2048, sampleRate, {{"Mix", "0"}, {"Post Gain", "12"}}, {}}},
        RenderCase{"Stereo44100", 2, {441, 44100.0, driveType3, {}}},
        // The host moves the switch and the mix while it plays: the model changes
        // between two blocks.
        RenderCase{
            "DriveTypeChangesWhilePlaying",
            2,
            {512,
             sampleRate,
             {},
             {{512 * 16, "Drive Switch", "4"}, {512 * 17, "Mix", "70"}, {512 * 36, "Drive Switch", "1"}}}}),
    [](const ::testing::TestParamInfo<RenderCase>& testCase) { return std::string(testCase.param.what); });

TEST(HostBypass, TheClientsBypassPassesTheInputThroughUnchanged)
{
    const auto input = makeTestSignal(2, static_cast<int>(0.5 * sampleRate));
    auto plugin = loadBuiltPlugin();
    ASSERT_NE(plugin, nullptr);
    ASSERT_TRUE(plugin->setParameterFromText("Drive Switch", "4"));
    plugin->getInstance().getBypassParameter()->setValueNotifyingHost(1.0f);
    plugin->prepare(sampleRate, 512);

    EXPECT_EQ(describeDifference(input, plugin->render(input)), "");
}

TEST(HostHearsTheChain, EveryDriveTypeSoundsDifferentAndNoneIsTheInput)
{
    const auto input = makeTestSignal(2, static_cast<int>(0.3 * sampleRate));
    std::vector<juce::AudioBuffer<float>> outputs;
    for (int driveType = 0; driveType < 6; ++driveType)
    {
        outputs.push_back(
            renderThroughHost(input, {512, sampleRate, {{"Drive Switch", juce::String(driveType)}}, {}}));
        ASSERT_EQ(outputs.back().getNumSamples(), input.getNumSamples());
        EXPECT_FALSE(isSilent(outputs.back())) << "drive type " << driveType;
        EXPECT_NE(describeDifference(input, outputs.back()), "") << "drive type " << driveType;
    }
    for (size_t a = 0; a < outputs.size(); ++a)
        for (size_t b = a + 1; b < outputs.size(); ++b)
            EXPECT_NE(describeDifference(outputs[a], outputs[b]), "") << "drive types " << a << " and " << b;
}

juce::AudioBuffer<float> samplesOf(const juce::AudioBuffer<float>& source, int start, int numSamples)
{
    juce::AudioBuffer<float> part(source.getNumChannels(), numSamples);
    for (int channel = 0; channel < source.getNumChannels(); ++channel)
        part.copyFrom(channel, 0, source, channel, start, numSamples);
    return part;
}

// A block with NaN or infinite samples from upstream: the host hears a finite block, and from the next
// block on exactly what an instance that the host prepared again at that point plays.
TEST(HostNonFiniteInput, TheBlockIsFiniteAndTheNextOnesAreAsAfterTheHostPreparesAgain)
{
    constexpr int blockSize = 512;
    constexpr int badBlock = 10;
    constexpr int numBlocks = 24;
    const auto clean = makeTestSignal(2, numBlocks * blockSize);
    struct Case
    {
        const char* what;
        float value;
        const char* mix;
    };
    for (const auto& c : {Case{"NaN at mix 100", std::numeric_limits<float>::quiet_NaN(), "100"},
                          Case{"-inf at mix 0", -std::numeric_limits<float>::infinity(), "0"}})
    {
        SCOPED_TRACE(c.what);
        auto poisoned = clean;
        for (int channel = 0; channel < 2; ++channel)
            for (int i : {5, 300})
                poisoned.setSample(channel, badBlock * blockSize + i, c.value);

        auto plugin = loadBuiltPlugin(blockSize);
        auto preparedAgain = loadBuiltPlugin(blockSize);
        ASSERT_NE(plugin, nullptr);
        ASSERT_NE(preparedAgain, nullptr);
        for (auto* instance : {plugin.get(), preparedAgain.get()})
        {
            ASSERT_TRUE(instance->setParameterFromText("Mix", c.mix));
            instance->prepare(sampleRate, blockSize);
        }

        const auto heard = plugin->render(poisoned);
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < heard.getNumSamples(); ++i)
                ASSERT_TRUE(std::isfinite(heard.getSample(channel, i)))
                    << "channel " << channel << ", sample " << i;

        (void)preparedAgain->render(samplesOf(clean, 0, badBlock * blockSize));
        preparedAgain->prepare(sampleRate, blockSize);
        const int after = (badBlock + 1) * blockSize;
        const auto expected = preparedAgain->render(samplesOf(clean, after, clean.getNumSamples() - after));
        ASSERT_FALSE(isSilent(expected));
        EXPECT_EQ(describeDifference(expected, samplesOf(heard, after, heard.getNumSamples() - after)), "");
    }
}

// A documents folder the plug-in cannot write (here a plain file in its place, as a sandboxed host
// may leave it): the host still hears the models chosen, exactly as where the model files work.
TEST(HostModelFiles, WithNoWritableDocumentsFolderTheEmbeddedModelsPlay)
{
    const auto documents = documentsFolder();
    documents.deleteRecursively();
    ASSERT_TRUE(documents.replaceWithText("not a folder"));

    RenderSetup setup;
    setup.settings = {{"Drive Switch", "3"}, {"PreAmp", "0.9"}};
    setup.changes = {{static_cast<int>(0.3 * sampleRate), "Drive Switch", "1"}};
    const auto input = makeTestSignal(2, static_cast<int>(0.6 * sampleRate));
    const auto hosted = renderThroughHost(input, setup);
    EXPECT_FALSE(documents.isDirectory());
    ASSERT_TRUE(documents.deleteFile());

    const auto direct = renderDirectly(input, setup); // its own HOME, where the files can be written
    ASSERT_FALSE(isSilent(direct));
    EXPECT_EQ(describeDifference(direct, hosted), "");
}
} // namespace
} // namespace krs::hosttest
