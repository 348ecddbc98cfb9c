// What a host hears: the bundle's output through JUCE's VST3 hosting must be the processor's own
// output, sample for sample. The reference comes from the processor linked directly, run in a
// helper process (krs_host_direct_render) with the same input, block size and parameter texts.

#include "HostTestSupport.h"

#include <gtest/gtest.h>

namespace krs::hosttest
{
namespace
{
struct RenderCase
{
    const char* what;
    int numChannels;
    int blockSize;
    Settings settings;
};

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
    const auto input = makeTestSignal(renderCase.numChannels, static_cast<int>(1.5 * sampleRate));

    const auto direct = renderDirectly(input, renderCase.blockSize, renderCase.settings);
    const auto hosted = renderThroughHost(input, renderCase.blockSize, renderCase.settings);

    ASSERT_EQ(direct.getNumChannels(), renderCase.numChannels);
    ASSERT_FALSE(isSilent(direct)) << "a silent reference would prove nothing";
    EXPECT_EQ(describeDifference(direct, hosted), "");
}

INSTANTIATE_TEST_SUITE_P(
    Settings, HostProcessing,
    ::testing::Values(
        RenderCase{"StereoDefaults", 2, 512, {}},
        RenderCase{"StereoDriveType3OddBlocks",
                   2,
                   480,
                   {{"Drive Switch", "3"}, {"PreAmp", "1.2"}, {"Post Gain", "-6"}, {"Mix", "50"}}},
        RenderCase{"MonoDriveType5SmallBlocks", 1, 64, {{"Drive Switch", "5"}, {"PreAmp", "2"}}},
        RenderCase{"StereoDryOnly", 2, 2048, {{"Mix", "0"}, {"Post Gain", "12"}}}),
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

} // namespace
} // namespace krs::hosttest
