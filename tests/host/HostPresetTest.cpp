// Presets as the built bundle meets them in a host. Named presets are saved and chosen in the editor;
// what reaches a host is the Default preset that every instance (the scan's included) writes when it
// is missing, and the fact that a preset file is the processor's own state block: a hosted instance's
// state saved as a preset by the preset manager, and loaded by it again, restores another instance.

#include "HostTestSupport.h"

#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

#include <cstring>

namespace krs::hosttest
{
namespace
{
juce::File presetFolder()
{
    return documentsFolder().getChildFile("Corvalen/Presets/KRS6X");
}

// The host keeps the processor's block base64-encoded in the "IComponent" element of its state; the
// VST3 client may add its own data after the block.
juce::MemoryBlock componentStateInside(const juce::MemoryBlock& hostState)
{
    const auto xml =
        juce::AudioProcessor::getXmlFromBinary(hostState.getData(), static_cast<int>(hostState.getSize()));
    juce::MemoryBlock component;
    if (xml != nullptr && xml->getChildByName("IComponent") != nullptr)
        (void)component.fromBase64Encoding(xml->getChildByName("IComponent")->getAllSubText());
    return component;
}

juce::MemoryBlock withComponentState(const juce::MemoryBlock& hostState, const juce::MemoryBlock& component)
{
    auto xml =
        juce::AudioProcessor::getXmlFromBinary(hostState.getData(), static_cast<int>(hostState.getSize()));
    if (xml == nullptr || xml->getChildByName("IComponent") == nullptr)
        return {};
    auto* element = xml->getChildByName("IComponent");
    element->deleteAllTextElements();
    element->addTextElement(component.toBase64Encoding());
    juce::MemoryBlock result;
    juce::AudioProcessor::copyXmlToBinary(*xml, result);
    return result;
}

bool beginsWith(const juce::MemoryBlock& block, const juce::MemoryBlock& start)
{
    return start.getSize() > 0 && block.getSize() >= start.getSize() &&
           std::memcmp(block.getData(), start.getData(), start.getSize()) == 0;
}

TEST(HostPresets, AHostedInstanceWritesTheDefaultPresetAsItsOwnStateBlock)
{
    documentsFolder().getChildFile("Corvalen").deleteRecursively();

    auto plugin = loadBuiltPlugin();
    ASSERT_NE(plugin, nullptr);
    const auto defaultPreset = presetFolder().getChildFile("Default.rcp");
    ASSERT_TRUE(defaultPreset.existsAsFile());

    juce::MemoryBlock onDisk;
    ASSERT_TRUE(defaultPreset.loadFileAsData(onDisk));
    EXPECT_TRUE(beginsWith(componentStateInside(plugin->saveState()), onDisk))
        << "the Default preset is the block a fresh instance gives its host";

    // Deleted while an instance lives, it comes back with the next instance the host makes.
    ASSERT_TRUE(defaultPreset.deleteFile());
    auto another = loadBuiltPlugin();
    ASSERT_NE(another, nullptr);
    juce::MemoryBlock again;
    ASSERT_TRUE(defaultPreset.loadFileAsData(again));
    EXPECT_EQ(again, onDisk);
}

// Runs the plug-in's preset manager in a process of its own (krs_host_preset_tool).
bool runPresetManager(const juce::StringArray& arguments)
{
    juce::StringArray command{
        KRS_PRESET_TOOL, "--home",
        sandboxHome().getChildFile("preset-tool").getNonexistentSibling().getFullPathName()};
    command.addArray(arguments);
    juce::ChildProcess process;
    if (!process.start(command))
    {
        ADD_FAILURE() << "cannot start " << KRS_PRESET_TOOL;
        return false;
    }
    const auto log = process.readAllProcessOutput();
    process.waitForProcessToFinish(60000);
    if (process.getExitCode() != 0)
    {
        ADD_FAILURE() << "the preset manager failed (" << static_cast<int>(process.getExitCode()) << "):\n"
                      << log;
        return false;
    }
    return true;
}

TEST(HostPresets, APresetSavedFromOneInstanceLoadsIntoAnother)
{
    const Settings settings{{"PreAmp", "1.25"}, {"Post Gain", "-6"}, {"Mix", "62.5"}, {"Drive Switch", "3"}};

    // The first instance's state, as its host holds it, saved as a preset by the preset manager.
    const auto firstState = sandboxHome().getChildFile("first-instance.state");
    {
        auto first = loadBuiltPlugin();
        ASSERT_NE(first, nullptr);
        for (const auto& [name, text] : settings)
            ASSERT_TRUE(first->setParameterFromText(name, text));
        const auto component = componentStateInside(first->saveState());
        ASSERT_TRUE(firstState.replaceWithData(component.getData(), component.getSize()));
    }
    const auto preset = presetFolder().getChildFile("From The First.rcp");
    ASSERT_TRUE(
        runPresetManager({"--state", firstState.getFullPathName(), "--save", preset.getFullPathName()}));

    juce::MemoryBlock presetBytes;
    ASSERT_TRUE(preset.loadFileAsData(presetBytes));
    const auto tree = juce::ValueTree::readFromData(presetBytes.getData(), presetBytes.getSize());
    ASSERT_TRUE(tree.hasType("KRS6X"));
    EXPECT_EQ(tree["Current_Selected_Preset"].toString(), "From The First");
    EXPECT_FALSE(static_cast<bool>(tree["Preset_Has_Been_Modified"]));

    // The preset manager loads the file; the state it then holds restores the second instance.
    const auto loadedState = sandboxHome().getChildFile("loaded-preset.state");
    ASSERT_TRUE(
        runPresetManager({"--load", preset.getFullPathName(), "--state-out", loadedState.getFullPathName()}));
    juce::MemoryBlock loaded;
    ASSERT_TRUE(loadedState.loadFileAsData(loaded));
    EXPECT_EQ(loaded, presetBytes) << "a loaded preset is exactly the file's block";

    auto second = loadBuiltPlugin();
    ASSERT_NE(second, nullptr);
    const auto hostState = withComponentState(second->saveState(), loaded);
    ASSERT_GT(hostState.getSize(), 0u);
    second->restoreState(hostState);

    for (const auto& [name, text] : settings)
    {
        auto* parameter = second->findParameter(name);
        ASSERT_NE(parameter, nullptr) << name;
        EXPECT_EQ(parameter->getCurrentValueAsText(),
                  parameter->getText(parameter->getValueForText(text), 1024))
            << name;
    }
    EXPECT_TRUE(beginsWith(componentStateInside(second->saveState()), presetBytes))
        << "the second instance now holds the preset's block";
}
} // namespace
} // namespace krs::hosttest
