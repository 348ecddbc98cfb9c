// What a host learns about KRS6X from the built bundle alone: identity, parameters, layouts.

#include "HostTestSupport.h"

#include <gtest/gtest.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivstunits.h>

namespace krs::hosttest
{
namespace
{
// The identity is read from the scan's description alone; this test makes no plug-in instance.
// Names and version are compared as exact text, so changing any of them in the build means
// changing it here too.
TEST(WhatHostsSee, ScanFindsOneEffectWithThePluginsIdentity)
{
    const auto found = host::HostedPlugin::scan(builtBundle());
    // Must stop the test on failure: the next line dereferences the first entry, which an empty
    // result would not have.
    ASSERT_EQ(found.size(), 1);
    const auto& description = *found[0];

    EXPECT_EQ(description.pluginFormatName, "VST3");
    EXPECT_EQ(description.name, "KRS6X");
    EXPECT_EQ(description.descriptiveName, "KRS6X");
    EXPECT_EQ(description.manufacturerName, "Corvalen");
    EXPECT_EQ(description.version, "1.0");
    // JUCE's host reports the VST3 subcategory string as the category.
    EXPECT_EQ(description.category, "Fx|Analyzer");
    EXPECT_FALSE(description.isInstrument);
    EXPECT_EQ(description.numInputChannels, 2);
    EXPECT_EQ(description.numOutputChannels, 2);
#ifdef _WIN32
    // On Windows the module inside the bundle is what the host loads and names.
    EXPECT_EQ(juce::File(description.fileOrIdentifier),
              builtBundle().getChildFile("Contents/x86_64-win/KRS6X.vst3"));
#else
    // Here the identifier is the bundle folder itself, not the binary inside it.
    EXPECT_EQ(juce::File(description.fileOrIdentifier), builtBundle());
#endif
}

// These answers come from a freshly loaded instance before any layout change, so the bus checks at
// the end describe the default stereo arrangement.
TEST(WhatHostsSee, InstanceAnswersTheFixedQuestions)
{
    auto plugin = loadBuiltPlugin();
    ASSERT_NE(plugin, nullptr);
    auto& instance = plugin->getInstance();

    EXPECT_EQ(instance.getName(), "KRS6X");
    EXPECT_TRUE(instance.acceptsMidi());
    EXPECT_FALSE(instance.producesMidi());
    EXPECT_FALSE(instance.supportsDoublePrecisionProcessing());
    EXPECT_EQ(instance.getLatencySamples(), 0);
    EXPECT_EQ(instance.getTailLengthSeconds(), 0.0);
    // One program: JUCE's VST3 client then offers no program list, so a host sees none.
    EXPECT_EQ(instance.getNumPrograms(), 0);

    ASSERT_EQ(instance.getBusCount(true), 1);
    ASSERT_EQ(instance.getBusCount(false), 1);
    EXPECT_EQ(instance.getBus(true, 0)->getName(), "Input");
    EXPECT_EQ(instance.getBus(false, 0)->getName(), "Output");
    EXPECT_EQ(instance.getBus(true, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
    EXPECT_EQ(instance.getBus(false, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
}

// The VST3 client publishes the one program in a program list, which a validator and hosts read
// through the component's unit information: the program has a name.
TEST(WhatHostsSee, TheOneProgramOfTheProgramListHasAName)
{
    auto plugin = loadBuiltPlugin();
    ASSERT_NE(plugin, nullptr);
    // The instance calls visitVST3Client only when it wraps a VST3 plug-in. For another format the
    // pointer keeps its null start value, and the assertion after the visit ends the test before
    // it is used.
    struct ComponentOf final : juce::ExtensionsVisitor
    {
        Steinberg::Vst::IComponent* component = nullptr;
        void visitVST3Client(const VST3Client& client) override { component = client.getIComponentPtr(); }
    } visitor;
    plugin->getInstance().getExtensions(visitor);
    auto* component = visitor.component;
    ASSERT_NE(component, nullptr);
    Steinberg::Vst::IUnitInfo* units = nullptr;
    // The unit information is a separate interface of the same component, so it has to be asked
    // for by its ID. A successful query adds a reference, which the release at the end of the test
    // gives back.
    ASSERT_EQ(component->queryInterface(Steinberg::Vst::IUnitInfo::iid, reinterpret_cast<void**>(&units)),
              Steinberg::kResultOk);
    ASSERT_NE(units, nullptr);

    EXPECT_EQ(units->getProgramListCount(), 1);
    Steinberg::Vst::ProgramListInfo list{};
    // Fills in the list's ID, which the name lookup below needs, so a failure here has to end the
    // test.
    ASSERT_EQ(units->getProgramListInfo(0, list), Steinberg::kResultTrue);
    EXPECT_EQ(list.programCount, 1);
    Steinberg::Vst::String128 name{};
    EXPECT_EQ(units->getProgramName(list.id, 0, name), Steinberg::kResultTrue);
    // The SDK and JUCE use different types for the same 16-bit UTF-16 units, hence the cast. The
    // text is read up to its terminating zero.
    EXPECT_EQ(juce::String(
                  juce::CharPointer_UTF16(reinterpret_cast<const juce::CharPointer_UTF16::CharType*>(name))),
              "Default");
    // Balances the query above. The component pointer was only borrowed from the visitor and is
    // not released.
    units->release();
}

// One expected row per plug-in parameter. Values are normalised to 0..1, while the texts are in
// the parameter's own units.
struct ParameterSeen
{
    const char* stringId; // the plug-in's own ID, from which the client derives the VST3 ParamID
    const char* name;
    const char* label;
    float defaultValue; // normalised, as a host reads it
    const char* defaultText;
    // Normalised values and the texts the plug-in gives them.
    std::vector<std::pair<float, const char*>> texts;
};

const std::vector<ParameterSeen> fiveParameters = {
    {"predrive",
     "PreAmp",
     "PreDrive",
     (0.32f - 0.01f) / 1.99f,
     "0.3200",
     {{0.0f, "0.0100"}, {1.0f, "2.0000"}}},
    {"postgain", "Post Gain", "PostGain", 0.5f, "0.0", {{0.0f, "-24.0"}, {0.25f, "-12.0"}, {1.0f, "24.0"}}},
    {"mix", "Mix", "Mix", 1.0f, "100.0", {{0.0f, "0.0"}, {0.5f, "50.0"}}},
    // A value between two positions snaps to the nearer whole position.
    {"drivetype", "Drive Switch", "DriveType", 0.0f, "0", {{0.45f, "2"}, {0.55f, "3"}, {1.0f, "5"}}},
    {"poweR power", "Main Power", "poweR Power", 1.0f, "On", {{0.0f, "Off"}}},
};

TEST(WhatHostsSee, TheFiveParametersInLayoutOrderWithTheirTexts)
{
    auto plugin = loadBuiltPlugin();
    ASSERT_NE(plugin, nullptr);
    const auto& parameters = plugin->getInstance().getParameters();
    // A lower bound, not an exact count, because the client appends its own bypass and MIDI
    // controller parameters after these five.
    ASSERT_GE(parameters.size(), 5);

    for (size_t index = 0; index < fiveParameters.size(); ++index)
    {
        const auto& expected = fiveParameters[index];
        const auto* parameter = parameters[static_cast<int>(index)];
        SCOPED_TRACE(expected.name);

        // 1024 is the longest text the caller accepts, far above any expected name, so nothing is
        // cut short.
        EXPECT_EQ(parameter->getName(1024), expected.name);
        EXPECT_EQ(parameter->getLabel(), expected.label);
        EXPECT_TRUE(parameter->isAutomatable());
        EXPECT_NEAR(parameter->getDefaultValue(), expected.defaultValue, 1e-6f);
        // Nothing has been set since loading, so the current value must still equal the default.
        EXPECT_NEAR(parameter->getValue(), expected.defaultValue, 1e-6f);
        EXPECT_EQ(parameter->getText(parameter->getDefaultValue(), 1024), expected.defaultText);
        // Formatting a value passed in does not move the parameter, so the rows can be checked in
        // any order.
        for (const auto& [value, text] : expected.texts)
            EXPECT_EQ(parameter->getText(value, 1024), text) << "at " << value;

        // Hosts store automation and sessions by the VST3 ParamID: JUCE's client derives it from the
        // plug-in's ID text, so renaming an ID would break every saved session.
        const auto paramId =
            static_cast<juce::uint32>(juce::String(expected.stringId).hashCode()) & 0x7fffffffu;
        // The mask above clears the hash's top bit, keeping the ID within the range VST3 leaves to
        // plug-ins. The host exposes it as decimal text, so the comparison is between strings.
        if (auto* hosted = dynamic_cast<const juce::HostedAudioProcessorParameter*>(parameter))
            EXPECT_EQ(hosted->getParameterID(), juce::String(paramId));
        else
            ADD_FAILURE() << "not a hosted parameter";
    }
}

// The reverse of the text table: the host's text is parsed and normalised. For Post Gain, -6
// becomes (-6 + 24) / 48 = 0.375; for Drive Switch, 3 becomes 3 / 5 = 0.6.
TEST(WhatHostsSee, TextsTurnBackIntoValues)
{
    auto plugin = loadBuiltPlugin();
    ASSERT_NE(plugin, nullptr);

    struct Case
    {
        const char* name;
        const char* text;
        float value;
    };
    for (const auto& [name, text, value] : std::vector<Case>{{"PreAmp", "1.2", (1.2f - 0.01f) / 1.99f},
                                                             {"Post Gain", "-6", 18.0f / 48.0f},
                                                             {"Mix", "25", 0.25f},
                                                             {"Drive Switch", "3", 0.6f},
                                                             {"Main Power", "Off", 0.0f}})
    {
        auto* parameter = plugin->findParameter(name);
        ASSERT_NE(parameter, nullptr) << name;
        EXPECT_NEAR(parameter->getValueForText(text), value, 1e-6f) << name << " " << text;
    }
}

TEST(WhatHostsSee, TheClientsBypassParameterFollowsTheFive)
{
    auto plugin = loadBuiltPlugin();
    ASSERT_NE(plugin, nullptr);
    auto& instance = plugin->getInstance();

    auto* bypass = instance.getBypassParameter();
    ASSERT_NE(bypass, nullptr);
    EXPECT_EQ(bypass->getName(1024), "Bypass");
    // Indices 0 to 4 belong to the plug-in's own parameters, so the bypass comes straight after
    // them.
    EXPECT_EQ(bypass->getParameterIndex(), 5);
    EXPECT_TRUE(bypass->isAutomatable());
    EXPECT_TRUE(bypass->isDiscrete());
    // Two steps make it an off/on switch, and the value 0 below means a new instance starts out
    // not bypassed.
    EXPECT_EQ(bypass->getNumSteps(), 2);
    EXPECT_EQ(bypass->getValue(), 0.0f);
}

TEST(WhatHostsSee, MidiControllerParametersForEveryChannelAreNotAutomatable)
{
    auto plugin = loadBuiltPlugin();
    ASSERT_NE(plugin, nullptr);
    const auto& parameters = plugin->getInstance().getParameters();

    // 16 channels x (128 controllers, aftertouch, pitch bend) after the five and the bypass.
    constexpr int controllersPerChannel = 130;
    // 6 + 16 * 130 = 2086 parameters, the last at index 2085. An exact count also catches any
    // parameter added behind the controllers.
    ASSERT_EQ(parameters.size(), 6 + 16 * controllersPerChannel);
    for (int index = 6; index < parameters.size(); ++index)
    {
        // Channels and controllers both count from zero: index 135 is "MIDI CC 0|129" and index
        // 136 is "MIDI CC 1|0".
        const int channel = (index - 6) / controllersPerChannel;
        const int controller = (index - 6) % controllersPerChannel;
        const auto* parameter = parameters[index];
        EXPECT_EQ(parameter->getName(1024),
                  "MIDI CC " + juce::String(channel) + "|" + juce::String(controller));
        EXPECT_FALSE(parameter->isAutomatable()) << parameter->getName(1024);
        // One wrong offset would fail on nearly every remaining index, so the loop ends at the
        // first failure instead of printing thousands.
        if (::testing::Test::HasFailure())
            break;
    }
}

TEST(WhatHostsSee, AcceptsOnlyMatchingMonoOrStereoLayouts)
{
    auto plugin = loadBuiltPlugin();
    ASSERT_NE(plugin, nullptr);
    auto& instance = plugin->getInstance();

    using Set = juce::AudioChannelSet;
    // Covers both mismatched directions, and 5.1 to 5.1 to show that equal input and output are
    // not enough by themselves.
    struct Case
    {
        Set in, out;
        bool accepted;
    };
    for (const auto& [in, out, accepted] :
         std::vector<Case>{{Set::mono(), Set::mono(), true},
                           {Set::stereo(), Set::stereo(), true},
                           {Set::mono(), Set::stereo(), false},
                           {Set::stereo(), Set::mono(), false},
                           {Set::create5point1(), Set::create5point1(), false}})
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add(in);
        layout.outputBuses.add(out);
        EXPECT_EQ(instance.checkBusesLayoutSupported(layout), accepted)
            << in.getDescription() << " to " << out.getDescription();
    }

    // Asking changes nothing: the instance stays stereo.
    EXPECT_EQ(instance.getMainBusNumInputChannels(), 2);
    EXPECT_EQ(instance.getMainBusNumOutputChannels(), 2);
    // Unlike the queries above, this really switches the instance, and the output count must
    // follow from 2 to 1. It comes last because the stereo checks need the untouched layout.
    EXPECT_TRUE(plugin->useChannels(1));
    EXPECT_EQ(instance.getMainBusNumOutputChannels(), 1);
}
} // namespace
} // namespace krs::hosttest
