// The preset selector while a host thread saves and restores the state: presets saved, loaded and
// deleted from the box and the "*" marker set on the message thread must never meet a copy of the
// tree half-way (run under ThreadSanitizer through the "threaded" label).

#include "EditorSettingsSandbox.h"
#include "PresetBoxTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

using namespace krs::test;

namespace
{
bool isWholeState(const juce::MemoryBlock& block)
{
    const auto tree = treeFromBlock(block);
    return tree.hasType("KRS6X") && tree.getNumChildren() == 5 &&
           tree.hasProperty("Current_Selected_Preset") && tree.hasProperty("Preset_Has_Been_Modified");
}

TEST(PresetBoxThreads, AHostSavesAndRestoresWhileTheBoxSavesLoadsDeletesAndMarks)
{
    emptyDocumentsFolder();
    auto processor = makeProcessor();
    auto& manager = processor->getPresetManager();
    PresetBox box(manager);
    const auto initial = stateBlock(*processor);

    std::atomic<bool> done{false};
    std::atomic<int> badBlocks{0};
    std::atomic<int> saves{0};
    std::thread host(
        [&]
        {
            for (int round = 0; !done; ++round)
            {
                const auto block = stateBlock(*processor);
                if (!isWholeState(block))
                    ++badBlocks;
                if (round % 8 == 0)
                    processor->setStateInformation(initial.getData(), static_cast<int>(initial.getSize()));
                ++saves;
            }
        });

    for (int step = 0; step < 40; ++step)
    {
        setParameter(*processor, "mix", static_cast<float>(step % 10) * 10.0f);
        runMessageLoop(25); // the value-tree state stores the value, the box sets the marker

        const auto name = "P" + juce::String(step % 4);
        manager.savePreset(&box, presetFolder().getChildFile(name + ".rcp"));
        box.refresh();
        box.selectNextPreset();
        runMessageLoop(5); // the selection loads its preset
        if (step % 5 == 4)
            box.deleteSelectedPreset();
    }
    done = true;
    host.join();

    EXPECT_EQ(badBlocks.load(), 0);
    EXPECT_GT(saves.load(), 40);
    EXPECT_TRUE(isWholeState(stateBlock(*processor)));
}

// A host that automates a knob and saves on its own thread while the editor is open and painting: each
// block holds the value set just before it, and the editor's box reacts on the message thread only
// (a component touched from the host thread races with its painting).
TEST(PresetBoxThreads, AHostThreadSetsAndSavesWhileTheEditorIsOpen)
{
    EditorSettingsSandbox settings;
    emptyDocumentsFolder();
    auto processor = makeProcessor();
    std::unique_ptr<juce::AudioProcessorEditor> editor(processor->createEditorIfNeeded());
    ASSERT_NE(editor, nullptr);
    PresetBox* box = nullptr;
    for (auto* child : editor->getChildren())
        if (auto* found = dynamic_cast<PresetBox*>(child))
            box = found;
    ASSERT_NE(box, nullptr);
    ASSERT_EQ(box->getText(), "Default");

    std::atomic<bool> done{false};
    std::atomic<int> staleBlocks{0};
    std::thread host(
        [&]
        {
            for (int round = 0; round < 200; ++round)
            {
                const auto mix = static_cast<float>(round % 100);
                setParameter(*processor, "mix", mix);
                const auto tree = treeFromBlock(stateBlock(*processor));
                if (static_cast<float>(tree.getChildWithProperty("id", "mix")["value"]) != mix)
                    ++staleBlocks;
            }
            done = true;
        });
    while (!done)
    {
        runMessageLoop(2);
        (void)box->createComponentSnapshot(box->getLocalBounds());
    }
    host.join();

    EXPECT_EQ(staleBlocks.load(), 0);
    EXPECT_TRUE(runMessageLoopUntil([&] { return box->getText() == "Default*"; }));
    processor->editorBeingDeleted(editor.get());
    editor.reset();
}
} // namespace
