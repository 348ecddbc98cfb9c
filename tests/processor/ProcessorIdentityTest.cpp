// What a host asks the processor directly: layouts, programs, fixed answers and the parameters.

#include "MaravelAudioProcessor.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
using juce::AudioChannelSet;

// One row per bus arrangement put to the processor. hasInputBus separates a layout with no input
// bus at all from one whose input bus exists but is disabled; the channel set alone can't tell
// them apart, because a default AudioChannelSet is also the disabled one.
struct LayoutCase
{
    const char* name;
    AudioChannelSet input;
    AudioChannelSet output;
    bool hasInputBus;
    bool accepted;
};

// GoogleTest builds a new fixture for each test, so a layout or parameter changed in one test
// can't reach the next. The processor is constructed but not prepared, so the answers here must
// hold before any prepareToPlay.
class ProcessorIdentityTest : public testing::Test
{
protected:
    std::unique_ptr<MaravelAudioProcessor> processor = std::make_unique<MaravelAudioProcessor>();
};

TEST_F(ProcessorIdentityTest, AcceptsOnlyMonoToMonoAndStereoToStereo)
{
    // Both sides must match and be mono or stereo. The 5.1 row shows that matching is not enough,
    // and the mono/stereo mixes show that two sizes accepted on their own are not enough either.
    const LayoutCase cases[] = {
        {"mono to mono", AudioChannelSet::mono(), AudioChannelSet::mono(), true, true},
        {"stereo to stereo", AudioChannelSet::stereo(), AudioChannelSet::stereo(), true, true},
        {"mono to stereo", AudioChannelSet::mono(), AudioChannelSet::stereo(), true, false},
        {"stereo to mono", AudioChannelSet::stereo(), AudioChannelSet::mono(), true, false},
        {"stereo output, no input bus", {}, AudioChannelSet::stereo(), false, false},
        {"disabled input", AudioChannelSet::disabled(), AudioChannelSet::stereo(), true, false},
        {"5.1 both sides", AudioChannelSet::create5point1(), AudioChannelSet::create5point1(), true, false},
        {"no output", AudioChannelSet::stereo(), AudioChannelSet::disabled(), true, false},
    };
    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        if (c.hasInputBus)
            layout.inputBuses.add(c.input);
        layout.outputBuses.add(c.output);
        EXPECT_EQ(processor->isBusesLayoutSupported(layout), c.accepted) << c.name;
    }
}

TEST_F(ProcessorIdentityTest, BusesAreStereoInputAndOutputByDefault)
{
    ASSERT_EQ(processor->getBusCount(true), 1);
    ASSERT_EQ(processor->getBusCount(false), 1);
    for (const bool isInput : {true, false})
    {
        const auto* bus = processor->getBus(isInput, 0);
        ASSERT_NE(bus, nullptr);
        EXPECT_EQ(bus->getName(), isInput ? "Input" : "Output");
        EXPECT_EQ(bus->getDefaultLayout(), AudioChannelSet::stereo());
        EXPECT_TRUE(bus->isEnabledByDefault());
    }
    EXPECT_EQ(processor->getMainBusNumInputChannels(), 2);
    EXPECT_EQ(processor->getMainBusNumOutputChannels(), 2);

    // Unlike the support query, setBusesLayout applies the layout, so the channel count read
    // afterwards drops from 2 to 1. This comes last because the checks above need the default
    // buses.
    juce::AudioProcessor::BusesLayout mono;
    mono.inputBuses.add(AudioChannelSet::mono());
    mono.outputBuses.add(AudioChannelSet::mono());
    EXPECT_TRUE(processor->setBusesLayout(mono));
    EXPECT_EQ(processor->getMainBusNumOutputChannels(), 1);
}

TEST_F(ProcessorIdentityTest, FixedAnswers)
{
    EXPECT_EQ(processor->getName(), "KRS6X");
    EXPECT_EQ(processor->getTailLengthSeconds(), 0.0);
    EXPECT_TRUE(processor->acceptsMidi());
    EXPECT_FALSE(processor->producesMidi());
    EXPECT_FALSE(processor->isMidiEffect());
    EXPECT_FALSE(processor->supportsDoublePrecisionProcessing());
    EXPECT_EQ(processor->getBypassParameter(), nullptr);
    EXPECT_EQ(processor->getLatencySamples(), 0);
    EXPECT_TRUE(processor->hasEditor());
}

TEST_F(ProcessorIdentityTest, OneProgramNamedDefaultThatNeverChanges)
{
    EXPECT_EQ(processor->getNumPrograms(), 1);
    EXPECT_EQ(processor->getCurrentProgram(), 0);
    // Index 3 is out of range with a single program; the call must leave the current program at 0.
    processor->setCurrentProgram(3);
    EXPECT_EQ(processor->getCurrentProgram(), 0);
    EXPECT_EQ(processor->getProgramName(0), "Default");
    // Indices past either end give an empty name rather than "Default".
    EXPECT_EQ(processor->getProgramName(7), "");
    EXPECT_EQ(processor->getProgramName(-1), "");
    processor->changeProgramName(0, "Renamed");
    EXPECT_EQ(processor->getProgramName(0), "Default");
}

// start, end, interval and defaultValue are in the parameter's own units; normalisedDefault is the
// same default on the host's 0 to 1 scale. For postgain, 0 in -24 to 24 gives (0 + 24) / 48 = 0.5.
struct ParameterCase
{
    const char* id;
    const char* name;
    const char* label;
    float start;
    float end;
    float interval;
    float defaultValue;
    float normalisedDefault;
};

TEST_F(ProcessorIdentityTest, FiveParametersAsAHostSeesThem)
{
    // Row order is the parameter index, so reordering the parameters fails the test. IDs are
    // compared case-sensitively, odd capitals included.
    const ParameterCase cases[] = {
        {"predrive", "PreAmp", "PreDrive", 0.01f, 2.0f, 0.0001f, 0.32f, (0.32f - 0.01f) / 1.99f},
        {"postgain", "Post Gain", "PostGain", -24.0f, 24.0f, 0.1f, 0.0f, 0.5f},
        {"mix", "Mix", "Mix", 0.0f, 100.0f, 0.1f, 100.0f, 1.0f},
        {"drivetype", "Drive Switch", "DriveType", 0.0f, 5.0f, 1.0f, 0.0f, 0.0f},
        {"poweR power", "Main Power", "poweR Power", 0.0f, 1.0f, 1.0f, 1.0f, 1.0f},
    };

    const auto& parameters = processor->getParameters();
    // Fatal on a mismatch, since the code below indexes the list up to 4.
    ASSERT_EQ(parameters.size(), 5);
    for (int index = 0; index < 5; ++index)
    {
        const auto& c = cases[index];
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*>(parameters[index]);
        ASSERT_NE(parameter, nullptr) << c.id;
        EXPECT_EQ(parameter->getParameterIndex(), index);
        EXPECT_EQ(parameter->getParameterID(), c.id);
        EXPECT_EQ(parameter->getVersionHint(), 0) << c.id;
        // The argument is a maximum length, large enough here that no name is cut.
        EXPECT_EQ(parameter->getName(100), c.name);
        EXPECT_EQ(parameter->getLabel(), c.label);
        // Normalising goes through float arithmetic, hence the tolerance: predrive gives 0.31 /
        // 1.99, about 0.1558. The range limits below are compared exactly.
        EXPECT_NEAR(parameter->getDefaultValue(), c.normalisedDefault, 1e-6f) << c.id;
        EXPECT_NEAR(parameter->getValue(), c.normalisedDefault, 1e-6f) << c.id;
        EXPECT_TRUE(parameter->isAutomatable());
        EXPECT_EQ(parameter->getCategory(), juce::AudioProcessorParameter::genericParameter);

        const auto& range = parameter->getNormalisableRange();
        EXPECT_EQ(range.start, c.start) << c.id;
        EXPECT_EQ(range.end, c.end) << c.id;
        EXPECT_EQ(range.interval, c.interval) << c.id;
        // A skew of 1 means a linear range, which the normalised defaults in the table rely on.
        EXPECT_EQ(range.skew, 1.0f) << c.id;
        EXPECT_FALSE(range.symmetricSkew) << c.id;

        // The tree must return the very object in the host's list, not an equal one. Its raw value
        // is in real units, so predrive reads 0.32 here and not 0.1558.
        EXPECT_EQ(processor->getValueTreeState().getParameter(c.id), parameter) << c.id;
        EXPECT_EQ(processor->getValueTreeState().getRawParameterValue(c.id)->load(), c.defaultValue) << c.id;
    }

    // The list's static type hides the concrete classes. The drive type is a float parameter that
    // steps by 1, not a choice or integer parameter.
    EXPECT_NE(dynamic_cast<juce::AudioParameterBool*>(parameters[4]), nullptr);
    for (int index = 0; index < 4; ++index)
        EXPECT_NE(dynamic_cast<juce::AudioParameterFloat*>(parameters[index]), nullptr) << index;
    EXPECT_EQ(parameters.getUnchecked(4)->getText(1.0f, 10), "On");
    EXPECT_EQ(processor->getValueTreeState().getParameter("switcH switch"), nullptr);
}

TEST_F(ProcessorIdentityTest, DriveTypeSnapsHostValuesToWholePositions)
{
    struct SnapCase
    {
        float normalised;
        float position;
    };
    // Positions are the host value times 5, rounded to the nearest whole: 0.09 gives 0.45 and so
    // 0, 0.11 gives 0.55 and so 1. The tie at 0.5 gives 2.5 and goes up to 3. Most rows sit just
    // either side of a switching point.
    const SnapCase cases[] = {{0.0f, 0.0f}, {0.09f, 0.0f}, {0.11f, 1.0f}, {0.29f, 1.0f}, {0.31f, 2.0f},
                              {0.5f, 3.0f}, {0.69f, 3.0f}, {0.71f, 4.0f}, {0.95f, 5.0f}, {1.0f, 5.0f}};

    auto* driveType = processor->getValueTreeState().getParameter("drivetype");
    // Points to the tree's atomic value, so one lookup serves every case and load() sees each
    // change.
    auto* raw = processor->getValueTreeState().getRawParameterValue("drivetype");
    for (const auto& c : cases)
    {
        driveType->setValueNotifyingHost(c.normalised);
        EXPECT_EQ(raw->load(), c.position) << c.normalised;
        // The host reads back the snapped value, not the one it sent: 0.11 comes back as 1 / 5 =
        // 0.2.
        EXPECT_FLOAT_EQ(driveType->getValue(), c.position / 5.0f) << c.normalised;
    }
}
} // namespace
