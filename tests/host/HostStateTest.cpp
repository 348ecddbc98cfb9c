// State as a host keeps it: saved through JUCE's VST3 hosting into a project, restored into a new
// instance later.

#include "HostTestSupport.h"

#include <gtest/gtest.h>

namespace krs::hosttest
{
namespace
{
const Settings changedSettings{
    {"PreAmp", "1.5"}, {"Post Gain", "-3.5"}, {"Mix", "37.5"}, {"Drive Switch", "4"}};

void expectTexts(host::HostedPlugin& plugin, const Settings& expected)
{
    for (const auto& [name, text] : expected)
    {
        auto* parameter = plugin.findParameter(name);
        ASSERT_NE(parameter, nullptr) << name;
        EXPECT_EQ(parameter->getCurrentValueAsText(),
                  parameter->getText(parameter->getValueForText(text), 1024))
            << name;
    }
}

// The processor's own block, as the VST3 client hands it to the host inside the host's state.
juce::ValueTree processorTreeInside(const juce::MemoryBlock& hostState)
{
    const auto xml =
        juce::AudioProcessor::getXmlFromBinary(hostState.getData(), static_cast<int>(hostState.getSize()));
    if (xml == nullptr || xml->getChildByName("IComponent") == nullptr)
        return {};
    juce::MemoryBlock component;
    if (!component.fromBase64Encoding(xml->getChildByName("IComponent")->getAllSubText()))
        return {};
    return juce::ValueTree::readFromData(component.getData(), component.getSize());
}

TEST(HostState, ValuesTheHostSetJustBeforeSavingAreRestored)
{
    juce::MemoryBlock saved;
    {
        auto plugin = loadBuiltPlugin();
        ASSERT_NE(plugin, nullptr);
        for (const auto& [name, text] : changedSettings)
            ASSERT_TRUE(plugin->setParameterFromText(name, text));
        // No processing, no message loop in between: the host saves at once.
        saved = plugin->saveState();
    }

    auto restored = loadBuiltPlugin();
    ASSERT_NE(restored, nullptr);
    restored->restoreState(saved);
    expectTexts(*restored, changedSettings);

    // The processor itself took the values, not only the host's view of them: it sounds the same
    // as a processor given those values directly.
    const auto input = makeTestSignal(2, static_cast<int>(0.3 * sampleRate));
    restored->prepare(sampleRate, 512);
    EXPECT_EQ(describeDifference(renderDirectly(input, {512, sampleRate, changedSettings, {}}),
                                 restored->render(input)),
              "");
}

TEST(HostState, ARestoreWhilePlayingTakesEffectFromTheNextBlock)
{
    juce::MemoryBlock saved;
    {
        auto plugin = loadBuiltPlugin();
        ASSERT_NE(plugin, nullptr);
        for (const auto& [name, text] : changedSettings)
            ASSERT_TRUE(plugin->setParameterFromText(name, text));
        saved = plugin->saveState();
    }

    // A host that reloads a project while the plug-in plays: the restore lands between two blocks.
    constexpr int restoreAt = 512 * 20;
    const auto input = makeTestSignal(2, static_cast<int>(0.5 * sampleRate));
    auto playing = loadBuiltPlugin();
    ASSERT_NE(playing, nullptr);
    playing->prepare(sampleRate, 512);
    const auto hosted = playing->render(input,
                                        [&](int firstSample)
                                        {
                                            if (firstSample == restoreAt)
                                                playing->restoreState(saved);
                                        });

    RenderSetup direct{512, sampleRate, {}, {}};
    for (const auto& [name, text] : changedSettings)
        direct.changes.push_back({restoreAt, name, text});
    EXPECT_EQ(describeDifference(renderDirectly(input, direct), hosted), "");
}

TEST(HostState, TheProcessorsBlockIsItsValueTree)
{
    auto plugin = loadBuiltPlugin();
    ASSERT_NE(plugin, nullptr);
    ASSERT_TRUE(plugin->setParameterFromText("Mix", "37.5"));

    const auto tree = processorTreeInside(plugin->saveState());
    ASSERT_TRUE(tree.isValid());
    EXPECT_EQ(tree.getType().toString(), "KRS6X");

    juce::StringArray ids;
    for (const auto& child : tree)
        if (child.hasType("PARAM"))
            ids.add(child.getProperty("id").toString());
    ids.sort(false);
    EXPECT_EQ(ids.joinIntoString(","), "drivetype,mix,postgain,poweR power,predrive");
    EXPECT_EQ(static_cast<float>(tree.getChildWithProperty("id", "mix").getProperty("value")), 37.5f);
}

TEST(HostState, ABlockThatIsNoTreeChangesNothing)
{
    auto plugin = loadBuiltPlugin();
    ASSERT_NE(plugin, nullptr);
    for (const auto& [name, text] : changedSettings)
        ASSERT_TRUE(plugin->setParameterFromText(name, text));

    // A host state whose processor part is bytes that do not form a tree (a tree starts with its
    // type's name, and a name is never empty).
    juce::XmlElement state("VST3PluginState");
    const char garbage[] = "\0not a value tree";
    state.createNewChildElement("IComponent")
        ->addTextElement(juce::MemoryBlock(garbage, sizeof garbage).toBase64Encoding());
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary(state, block);
    plugin->restoreState(block);

    expectTexts(*plugin, changedSettings);
    const auto tree = processorTreeInside(plugin->saveState());
    ASSERT_TRUE(tree.isValid());
    EXPECT_EQ(static_cast<float>(tree.getChildWithProperty("id", "mix").getProperty("value")), 37.5f);
}
} // namespace
} // namespace krs::hosttest
