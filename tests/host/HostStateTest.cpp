// State as a host keeps it: saved through JUCE's VST3 hosting into a project, restored into a new
// instance later.

#include "HostTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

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

// The host state with the processor's tree replaced by the given one; whatever the VST3 client keeps
// after the tree in the same chunk stays as it was.
juce::MemoryBlock withProcessorTree(const juce::MemoryBlock& hostState, const juce::ValueTree& tree)
{
    auto xml =
        juce::AudioProcessor::getXmlFromBinary(hostState.getData(), static_cast<int>(hostState.getSize()));
    if (xml == nullptr || xml->getChildByName("IComponent") == nullptr)
        return {};
    auto* componentElement = xml->getChildByName("IComponent");
    juce::MemoryBlock component;
    if (!component.fromBase64Encoding(componentElement->getAllSubText()))
        return {};

    juce::MemoryOutputStream original;
    juce::ValueTree::readFromData(component.getData(), component.getSize()).writeToStream(original);
    juce::MemoryOutputStream replaced;
    tree.writeToStream(replaced);
    replaced.write(static_cast<const char*>(component.getData()) + original.getDataSize(),
                   component.getSize() - original.getDataSize());

    componentElement->deleteAllTextElements();
    componentElement->addTextElement(replaced.getMemoryBlock().toBase64Encoding());
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary(*xml, block);
    return block;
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

// A host that sends a NaN for PreAmp while playing: the processor keeps the value it had, sounds as if
// nothing had been sent, and saves every setting.
TEST(HostState, ANonFiniteValueFromTheHostKeepsThePreviousValue)
{
    auto plugin = loadBuiltPlugin();
    ASSERT_NE(plugin, nullptr);
    for (const auto& [name, text] : changedSettings)
        ASSERT_TRUE(plugin->setParameterFromText(name, text));
    auto* preAmp = plugin->findParameter("PreAmp");
    ASSERT_NE(preAmp, nullptr);

    const auto input = makeTestSignal(2, static_cast<int>(0.3 * sampleRate));
    plugin->prepare(sampleRate, 512);
    const auto hosted = plugin->render(input,
                                       [&](int firstSample)
                                       {
                                           if (firstSample == 512 * 8)
                                               preAmp->setValue(std::numeric_limits<float>::quiet_NaN());
                                       });
    EXPECT_EQ(describeDifference(renderDirectly(input, {512, sampleRate, changedSettings, {}}), hosted), "");
    juce::MessageManager::getInstance()->runDispatchLoopUntil(200); // the controller's side of the change

    const auto tree = processorTreeInside(plugin->saveState());
    ASSERT_TRUE(tree.isValid());
    for (const auto& child : tree)
        EXPECT_TRUE(std::isfinite(static_cast<double>(child.getProperty("value")))) << child["id"].toString();
    auto restored = loadBuiltPlugin();
    ASSERT_NE(restored, nullptr);
    restored->restoreState(plugin->saveState());
    expectTexts(*restored, changedSettings);
}

// A project whose stored state holds one non-finite value: that parameter takes its default, every
// other setting comes back.
TEST(HostState, AStoredStateWithOneNonFiniteValueRestoresEveryOtherValue)
{
    juce::MemoryBlock saved;
    juce::String defaultPreAmpText;
    {
        auto plugin = loadBuiltPlugin();
        ASSERT_NE(plugin, nullptr);
        defaultPreAmpText = plugin->findParameter("PreAmp")->getCurrentValueAsText();
        for (const auto& [name, text] : changedSettings)
            ASSERT_TRUE(plugin->setParameterFromText(name, text));
        saved = plugin->saveState();
    }
    auto tree = processorTreeInside(saved);
    ASSERT_TRUE(tree.isValid());
    tree.getChildWithProperty("id", "predrive")
        .setProperty("value", std::numeric_limits<double>::quiet_NaN(), nullptr);
    const auto poisoned = withProcessorTree(saved, tree);
    ASSERT_GT(poisoned.getSize(), 0u);

    auto restored = loadBuiltPlugin();
    ASSERT_NE(restored, nullptr);
    restored->restoreState(poisoned);
    auto expected = changedSettings;
    expected.erase("PreAmp");
    expectTexts(*restored, expected);
    EXPECT_EQ(restored->findParameter("PreAmp")->getCurrentValueAsText(), defaultPreAmpText);

    const auto input = makeTestSignal(2, static_cast<int>(0.3 * sampleRate));
    restored->prepare(sampleRate, 512);
    EXPECT_EQ(
        describeDifference(renderDirectly(input, {512, sampleRate, expected, {}}), restored->render(input)),
        "");
}
} // namespace
} // namespace krs::hosttest
