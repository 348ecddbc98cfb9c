// The preset selector over a real processor and preset folder, driven with the message loop for the
// combo box's asynchronous notifications. No display: nothing here opens a dialog.

#include "PresetBoxTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

using namespace krs::test;

namespace
{
class PresetBoxTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        emptyDocumentsFolder();
        processor = makeProcessor();
    }

    // The box goes first, then the loop runs with the processor still alive, so messages the box
    // left behind are delivered and would show up as a fault here rather than in the next test.
    void TearDown() override
    {
        box.reset();
        runMessageLoop(20);
        EXPECT_EQ(juce::Component::getNumCurrentlyModalComponents(), 0);
        processor.reset();
    }

    // Builds the new box before the old one is destroyed, so two exist for a moment when it is
    // called again. A reference from an earlier call is then dangling.
    PresetBox& openBox()
    {
        box = std::make_unique<PresetBox>(manager());
        return *box;
    }

    ProcessorPresetManager& manager() { return processor->getPresetManager(); }
    // Returns the live member, which a load replaces. Copying it with auto keeps a handle on the
    // tree of that moment, which stays valid for a later comparison.
    juce::ValueTree& state() { return processor->getValueTreeState().state; }

    // A load replaces the state tree; while the same tree is in place, nothing was loaded.
    bool stillTheSameTree(const juce::ValueTree& before) { return state() == before; }

    void removeDefaultPreset() { ASSERT_TRUE(defaultPresetFile().deleteFile()); }

    std::unique_ptr<MaravelAudioProcessor> processor;
    std::unique_ptr<PresetBox> box;
};

TEST_F(PresetBoxTest, SubFoldersComeFirstThenSortedPresetsWithIdsInDepthFirstOrder)
{
    // Without the default preset, the menu holds only what this test creates.
    removeDefaultPreset();
    // Saved out of order on purpose, with a last, so that sorting and the current preset can be
    // told apart.
    savePresetFile(*processor, "b.rcp");
    savePresetFile(*processor, "Sub2/z.rcp");
    savePresetFile(*processor, "a.rcp");
    ASSERT_TRUE(presetFolder().getChildFile("Sub1").createDirectory());
    ASSERT_TRUE(presetFolder().getChildFile("notes.txt").replaceWithText("not a preset"));

    // Sub-menus keep the order in which the file system lists the folders.
    juce::StringArray subMenus;
    for (const auto& entry :
         juce::RangedDirectoryIterator(presetFolder(), false, "*", juce::File::findDirectories))
        subMenus.add(entry.getFile().getFileName() == "Sub2" ? "Sub2[z#1]"
                                                             : "Sub1[]!"); // JUCE greys empty ones

    auto& presetBox = openBox();

    EXPECT_EQ(describeMenu(*presetBox.getRootMenu()), subMenus.joinIntoString(" ") + " a#2 b#3");
    // The manager's list follows the same order as the ids, so the item with id n belongs to the
    // file at index n - 1.
    EXPECT_EQ(listedFiles(manager()), juce::StringArray("Sub2/z.rcp", "a.rcp", "b.rcp"));
    ASSERT_EQ(presetBox.getNumItems(), 3);
    // The text has neither folder nor extension; only the menu shows that z lies in Sub2.
    EXPECT_EQ(presetBox.getItemText(0), "z");
    EXPECT_EQ(presetBox.getItemId(2), 3);
    EXPECT_EQ(presetBox.getText(), "a") << "the preset saved last is the current one";
    EXPECT_EQ(presetBox.getSelectedId(), 2);
}

TEST_F(PresetBoxTest, SortingIgnoresCaseAndIncludesTheExtension)
{
    struct Case
    {
        const char* name;
        juce::StringArray files;
        const char* menu;
    };
    // In the first case the blank (32) is compared with the full stop (46) of the extension;
    // comparing bare names would put Default first. In the second, B (66) sorts before the
    // underscore (95), whereas lower-case b (98) would sort after it, so case is ignored by
    // comparing upper-case letters.
    const std::vector<Case> cases{
        {"a blank sorts before a full stop", {"Default.rcp", "default 2.rcp"}, "default 2#1 Default#2"},
        {"an upper-case letter sorts before the underscore", {"A_B.rcp", "AB.rcp"}, "AB#1 A_B#2"},
        {"the extension's case does not matter", {"c.RCP", "B.rcp"}, "B#1 c#2"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Removes the default preset and the files of the previous case, so each menu shows its
        // own files only.
        presetFolder().deleteRecursively();
        ASSERT_TRUE(presetFolder().createDirectory());
        for (const auto& file : c.files)
            ASSERT_TRUE(presetFolder().getChildFile(file).replaceWithText("listed, never read"));

        EXPECT_EQ(describeMenu(*openBox().getRootMenu()), c.menu);
    }
}

TEST_F(PresetBoxTest, AFolderNamedLikeAPresetIsListedAndLoadsNothing)
{
    // The folder matches the preset pattern by name, so it becomes an ordinary item instead of a
    // sub-menu, and the file inside it is not scanned.
    const auto folder = presetFolder().getChildFile("x.rcp");
    ASSERT_TRUE(folder.createDirectory());
    ASSERT_TRUE(folder.getChildFile("inside.rcp").replaceWithText("not listed"));

    auto& presetBox = openBox();
    EXPECT_EQ(describeMenu(*presetBox.getRootMenu()), "Default#1 x#2");

    const auto before = state();
    // The notification is asynchronous, so the attempt to load happens in the message loop below,
    // not in this call.
    presetBox.setSelectedItemIndex(1, juce::sendNotificationAsync);
    runMessageLoop(50);

    EXPECT_TRUE(stillTheSameTree(before));
    EXPECT_EQ(juce::Component::getNumCurrentlyModalComponents(), 0) << "no dialog for a folder";
    EXPECT_EQ(presetBox.getText(), "x");
}

TEST_F(PresetBoxTest, LinksBackIntoTheTreeAndDeepOrHugeTreesEndTheScan)
{
    struct Case
    {
        const char* name;
        std::function<void()> makeTree;
        std::function<void(PresetBox&)> check;
    };
    const auto sub = presetFolder().getChildFile("Sub");
    const std::vector<Case> cases{
#ifndef _WIN32 // symbolic links need a privilege on Windows, and Wine makes none
        {"a link to an ancestor",
         [&]
         {
             savePresetFile(*processor, "Sub/s.rcp");
             // createSymbolicLink is called on the target and takes the link to create, so Sub/Up
             // points back to the preset folder. The link must not appear in the menu, not even as
             // an empty sub-menu.
             ASSERT_TRUE(presetFolder().createSymbolicLink(sub.getChildFile("Up"), false));
         },
         [](PresetBox& b) { EXPECT_EQ(describeMenu(*b.getRootMenu()), "Sub[s#1] Default#2"); }},
        {"a link to its own folder",
         [&]
         {
             savePresetFile(*processor, "Sub/s.rcp");
             // Here Sub/Self points to Sub itself, the shortest possible loop.
             ASSERT_TRUE(sub.createSymbolicLink(sub.getChildFile("Self"), false));
         },
         [](PresetBox& b) { EXPECT_EQ(describeMenu(*b.getRootMenu()), "Sub[s#1] Default#2"); }},
#endif
        {"folders deeper than the limit",
         [&]
         {
             auto folder = presetFolder();
             // Nests D/D/D and so on, four levels beyond the limit, with one preset per level
             // named after its depth. create() also makes the missing parent folders.
             for (int level = 1; level <= PresetBox::maxFolderDepth + 4; ++level)
             {
                 folder = folder.getChildFile("D");
                 ASSERT_TRUE(folder.getChildFile("p" + juce::String(level) + ".rcp").create());
             }
         },
         [](PresetBox& b)
         {
             // Depth first: the deepest listed folder's preset comes first, Default last.
             EXPECT_EQ(b.getNumItems(), PresetBox::maxFolderDepth + 1);
             // Each listed level adds one preset and Default comes on top, hence maxFolderDepth +
             // 1 items. Presets of a folder follow those of its sub-folders, so index 0 is the
             // deepest level still listed.
             EXPECT_EQ(b.getItemText(0), "p" + juce::String(PresetBox::maxFolderDepth));
             EXPECT_EQ(b.getItemText(PresetBox::maxFolderDepth), "Default");
         }},
        {"more entries than the limit",
         [&]
         {
             // Together with Default.rcp the folder holds 21 entries more than the limit. All of
             // them are presets, so the number of items equals the number of entries scanned.
             for (int i = 0; i < PresetBox::maxScannedEntries + 20; ++i)
                 ASSERT_TRUE(presetFolder().getChildFile("p" + juce::String(i) + ".rcp").create());
         },
         [](PresetBox& b) { EXPECT_EQ(b.getNumItems(), PresetBox::maxScannedEntries); }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The old box uses the old processor's manager and must go before it. The folder is
        // emptied between the two processors so that the new one starts with a fresh default
        // preset.
        box.reset();
        processor.reset();
        emptyDocumentsFolder();
        processor = makeProcessor();
        c.makeTree();
        c.check(openBox());
        // Items and files belong together by position, so their numbers must match even where a
        // scan was cut short.
        EXPECT_EQ(manager().presetFiles.size(), box->getNumItems());
    }
}

TEST_F(PresetBoxTest, TheMarkerFollowsChangesLoadsAndTheFlag)
{
    // A is saved with mix at 30, so a return to 30 later proves that the file was loaded.
    setParameter(*processor, "mix", 30.0f);
    savePresetFile(*processor, "A.rcp");
    auto& presetBox = openBox();
    ASSERT_EQ(presetBox.getText(), "A");
    ASSERT_EQ(presetBox.getSelectedItemIndex(), 0);

    // The first change of a parameter marks the state.
    setParameter(*processor, "mix", 50.0f);
    // A parameter change reaches the state tree later, on the message thread, so the marker has to
    // be waited for.
    ASSERT_TRUE(runMessageLoopUntil([&] { return presetBox.getText() == "A*"; }));
    EXPECT_TRUE(static_cast<bool>(presetModifiedFlag(*processor)));
    // The text "A*" matches no item, so the combo box reports no selection. Next, previous and
    // delete all start from that.
    EXPECT_EQ(presetBox.getSelectedItemIndex(), -1);

    // More changes and rescans keep one marker.
    setParameter(*processor, "mix", 40.0f);
    runMessageLoop(150);
    presetBox.refresh();
    EXPECT_EQ(presetBox.getText(), "A*");

    // Choosing a preset loads it: no marker, its values back.
    presetBox.selectNextPreset();
    EXPECT_EQ(presetBox.getText(), "A");
    ASSERT_TRUE(runMessageLoopUntil([&] { return !static_cast<bool>(presetModifiedFlag(*processor)); }));
    EXPECT_FLOAT_EQ(parameterValue(*processor, "mix"), 30.0f);
    // Loading sets parameters too; the wait shows that those changes don't bring the marker back.
    runMessageLoop(150);
    EXPECT_EQ(presetBox.getText(), "A");

    // The flag cleared by someone else selects that preset again, and loads it.
    setParameter(*processor, "mix", 60.0f);
    ASSERT_TRUE(runMessageLoopUntil([&] { return presetBox.getText() == "A*"; }));
    // The box reacts to the property within this call, so the text is right immediately, but the
    // load it causes is again asynchronous.
    state().setProperty("Preset_Has_Been_Modified", false, nullptr);
    EXPECT_EQ(presetBox.getText(), "A");
    ASSERT_TRUE(runMessageLoopUntil([&] { return parameterValue(*processor, "mix") == 30.0f; }));

    // With no current preset, the marker stands alone.
    state().setProperty("Current_Selected_Preset", "", nullptr);
    EXPECT_EQ(presetBox.getText(), "");
    setParameter(*processor, "mix", 70.0f);
    ASSERT_TRUE(runMessageLoopUntil([&] { return presetBox.getText() == "*"; }));
}

TEST_F(PresetBoxTest, NextAndPreviousWrapAroundAndLoadTheirPreset)
{
    removeDefaultPreset();
    for (const auto* name : {"A", "B", "C"})
        savePresetFile(*processor, juce::String(name) + ".rcp");
    auto& presetBox = openBox();

    // The order is A, B, C. Stepping past either end wraps around, and with nothing selected next
    // starts at the first item and previous at the last.
    struct Case
    {
        const char* from; // "" for nothing selected
        bool next;
        const char* to;
    };
    for (const auto& c : {Case{"", true, "A"}, Case{"", false, "C"}, Case{"C", true, "A"},
                          Case{"A", false, "C"}, Case{"B", true, "C"}, Case{"B", false, "A"}})
    {
        SCOPED_TRACE(juce::String(c.next ? "next from \"" : "previous from \"") + c.from + "\"");
        state().setProperty("Current_Selected_Preset", c.from, nullptr); // rescans and selects
        // Lets the load of the starting preset finish, so the load seen below comes from the step
        // alone. That load replaces the tree, which is why state() is fetched anew in each round.
        runMessageLoop(20);
        ASSERT_EQ(presetBox.getText(), c.from);

        c.next ? presetBox.selectNextPreset() : presetBox.selectPreviousPreset();
        // The name in the tree changes through the load, so this checks more than the text of the
        // box.
        EXPECT_TRUE(runMessageLoopUntil([&] { return currentPresetName(*processor) == c.to; }))
            << "the chosen preset is loaded";
        EXPECT_EQ(presetBox.getText(), c.to);
    }
}

TEST_F(PresetBoxTest, NextAndPreviousOnOneOrNoPresetLoadNothing)
{
    auto& presetBox = openBox();
    ASSERT_EQ(presetBox.getText(), "Default");
    const auto before = state();
    // With a single item the step wraps around to that same item, and selecting it again sends no
    // notification, so nothing is reloaded.
    presetBox.selectNextPreset();
    presetBox.selectPreviousPreset();
    runMessageLoop(50);
    EXPECT_TRUE(stillTheSameTree(before));
    EXPECT_EQ(presetBox.getSelectedItemIndex(), 0);

    removeDefaultPreset();
    presetBox.refresh();
    runMessageLoop(20);
    // Taken once the rescan has settled, so the check below covers only the two steps on an empty
    // list.
    const auto afterRescan = state();
    presetBox.selectNextPreset();
    presetBox.selectPreviousPreset();
    runMessageLoop(50);
    EXPECT_TRUE(stillTheSameTree(afterRescan));
    EXPECT_EQ(presetBox.getSelectedItemIndex(), -1);
    EXPECT_EQ(presetBox.getText(), "Default") << "the name stays shown without its file";
}

TEST_F(PresetBoxTest, DeleteRemovesTheSelectedPresetOnly)
{
    savePresetFile(*processor, "A.rcp");
    const auto b = savePresetFile(*processor, "B.rcp");
    auto& presetBox = openBox();
    ASSERT_EQ(presetBox.getText(), "B");

    // A marked state has nothing selected: nothing to delete.
    setParameter(*processor, "mix", 20.0f);
    ASSERT_TRUE(runMessageLoopUntil([&] { return presetBox.getText() == "B*"; }));
    presetBox.deleteSelectedPreset();
    EXPECT_TRUE(b.existsAsFile());

    // Nothing is selected while the marker shows, so the first step goes to A and the second to B.
    // Each load is awaited before the next step, and B ends up selected without a marker.
    presetBox.selectNextPreset(); // A
    ASSERT_TRUE(runMessageLoopUntil([&] { return currentPresetName(*processor) == "A"; }));
    presetBox.selectNextPreset(); // B
    ASSERT_TRUE(runMessageLoopUntil([&] { return currentPresetName(*processor) == "B"; }));

    // Deleting clears the name and the flag inside the existing tree. The parameter values stay as
    // they are and no other preset is loaded in its place.
    const auto before = state();
    presetBox.deleteSelectedPreset();
    runMessageLoop(50);

    EXPECT_FALSE(b.exists());
    EXPECT_EQ(describeMenu(*presetBox.getRootMenu()), "A#1 Default#2");
    EXPECT_EQ(presetBox.getSelectedItemIndex(), -1);
    EXPECT_EQ(presetBox.getText(), "");
    EXPECT_EQ(currentPresetName(*processor), "");
    EXPECT_FALSE(static_cast<bool>(presetModifiedFlag(*processor)));
    EXPECT_TRUE(stillTheSameTree(before)) << "the pending notifications load nothing";
}

TEST_F(PresetBoxTest, APresetRemovedBehindTheBoxIsNotDeletedAgainNorForgotten)
{
    const auto b = savePresetFile(*processor, "B.rcp");
    auto& presetBox = openBox();
    // The box still lists and selects B, but its file is gone. Unlike a successful delete, this
    // must leave the list, the text and the current name as they were.
    ASSERT_TRUE(b.deleteFile());

    presetBox.deleteSelectedPreset();
    runMessageLoop(20);

    EXPECT_EQ(describeMenu(*presetBox.getRootMenu()), "B#1 Default#2") << "listed until the next rescan";
    EXPECT_EQ(presetBox.getText(), "B");
    EXPECT_EQ(currentPresetName(*processor), "B");
}

TEST_F(PresetBoxTest, APresetFolderThatVanishesListsNothingUntilItIsBack)
{
    savePresetFile(*processor, "A.rcp");
    auto& presetBox = openBox();
    ASSERT_TRUE(presetFolder().deleteRecursively());

    presetBox.refresh();
    runMessageLoop(20);
    EXPECT_EQ(presetBox.getNumItems(), 0);
    // The name comes from the state tree, not from the list, so it stays visible without any
    // items.
    EXPECT_EQ(presetBox.getText(), "A");
    EXPECT_TRUE(manager().presetFiles.isEmpty());
    // Stepping through an empty list must leave the index at -1 and load nothing.
    presetBox.selectNextPreset();
    runMessageLoop(20);
    EXPECT_EQ(presetBox.getSelectedItemIndex(), -1);

    savePresetFile(*processor, "Back.rcp");
    presetBox.refresh();
    // Only the new preset is listed: a rescan does not bring the default preset back.
    EXPECT_EQ(describeMenu(*presetBox.getRootMenu()), "Back#1");
}

TEST_F(PresetBoxTest, AHostRestoreWhileTheBoxIsOpenLeavesItsListAndText)
{
    // The two presets differ in mix, 30 in A and 70 in B, so the value tells which one is in
    // force.
    setParameter(*processor, "mix", 30.0f);
    const auto a = savePresetFile(*processor, "A.rcp");
    setParameter(*processor, "mix", 70.0f);
    savePresetFile(*processor, "B.rcp");
    auto& presetBox = openBox();
    ASSERT_EQ(presetBox.getText(), "B");
    const auto menu = describeMenu(*presetBox.getRootMenu());

    // A preset file holds the same bytes as a host's saved state, so the contents of A can stand
    // for a block restored by the host.
    const auto block = fileContents(a);
    processor->setStateInformation(block.getData(), static_cast<int>(block.getSize()));
    runMessageLoop(50);

    EXPECT_EQ(currentPresetName(*processor), "A");
    EXPECT_FLOAT_EQ(parameterValue(*processor, "mix"), 30.0f);
    // The restore put a new tree in the processor while the box still follows the old one, so the
    // processor says A and the box says B.
    EXPECT_EQ(presetBox.getText(), "B");
    EXPECT_EQ(describeMenu(*presetBox.getRootMenu()), menu);

    // The restored tree is marked by the next change, and the shown item gets the marker.
    setParameter(*processor, "mix", 40.0f);
    ASSERT_TRUE(runMessageLoopUntil([&] { return presetBox.getText() == "B*"; }));
    EXPECT_TRUE(static_cast<bool>(presetModifiedFlag(*processor)));

    // Until a load re-binds it, a rescan shows the name and flag of the tree from before the restore,
    // and selects that item, which the pending notification then loads.
    presetBox.refresh();
    EXPECT_EQ(presetBox.getText(), "B");
    ASSERT_TRUE(runMessageLoopUntil([&] { return currentPresetName(*processor) == "B"; }));
    // The pending load replaced the restored 30, and the later 40, with the value stored in B.
    EXPECT_FLOAT_EQ(parameterValue(*processor, "mix"), 70.0f);
}

TEST_F(PresetBoxTest, ABoxOpenedAfterAHostRestoreShowsTheRestoredName)
{
    savePresetFile(*processor, "A.rcp");
    // Sets the flag directly, without changing a parameter, so the saved block carries both the
    // name and the flag.
    state().setProperty("Preset_Has_Been_Modified", true, nullptr);
    const auto block = stateBlock(*processor);
    auto other = makeProcessor();
    other->setStateInformation(block.getData(), static_cast<int>(block.getSize()));

    // Declared after the second processor, so it is destroyed before the manager it refers to. It
    // reads name and flag on construction, with no message loop needed.
    PresetBox presetBox(other->getPresetManager());
    EXPECT_EQ(presetBox.getText(), "A*");
    EXPECT_EQ(presetBox.getSelectedItemIndex(), -1);
}

// A host saving on its own thread makes the value-tree state store a parameter value set a moment
// before; the box must not react there (it is a component), only later on the message thread.
TEST_F(PresetBoxTest, AHostThreadSaveSavesTheLatestValueAndTheBoxReactsOnTheMessageThread)
{
    auto& presetBox = openBox();
    ASSERT_EQ(presetBox.getText(), "Default");

    juce::MemoryBlock block;
    std::thread host(
        [&]
        {
            // Set on the host thread immediately before the save, so the value is not yet in the
            // tree and getStateInformation has to bring it there itself.
            setParameter(*processor, "mix", 25.0f);
            processor->getStateInformation(block);
        });
    // Joining makes the block safe to read here. No message loop has run since the thread started,
    // so any change in the box at this point would have been made on the host thread.
    host.join();

    const auto saved = treeFromBlock(block);
    EXPECT_FLOAT_EQ(static_cast<float>(saved.getChildWithProperty("id", "mix")["value"]), 25.0f);
    EXPECT_EQ(presetBox.getText(), "Default") << "nothing of the box ran on the host thread";
    EXPECT_FALSE(static_cast<bool>(presetModifiedFlag(*processor)));

    // Once the loop runs, the change handed over by the host thread arrives, and both the text and
    // the flag follow.
    EXPECT_TRUE(runMessageLoopUntil([&] { return presetBox.getText() == "Default*"; }));
    EXPECT_TRUE(static_cast<bool>(presetModifiedFlag(*processor)));
}

TEST_F(PresetBoxTest, ABoxDestroyedWithNotificationsPendingLeavesNothingBehind)
{
    savePresetFile(*processor, "A.rcp");
    auto& presetBox = openBox();
    const auto before = state();

    // Leaves a first message pending: the selection has changed, but the loop has not yet run to
    // load A.
    presetBox.selectNextPreset(); // a selection whose load is still to come
    std::thread host(
        [&]
        {
            setParameter(*processor, "mix", 25.0f);
            juce::MemoryBlock block;
            processor->getStateInformation(block); // a change handed over to the message thread
        });
    host.join();
    // Destroyed before the loop runs, with both messages still undelivered. Neither may reach the
    // dead box, so A is not loaded and the changed mix does not set the flag.
    box.reset();
    runMessageLoop(100);

    EXPECT_TRUE(stillTheSameTree(before));
    EXPECT_FALSE(static_cast<bool>(presetModifiedFlag(*processor)));

    // Later changes of the tree, from either thread, reach no box.
    setParameter(*processor, "mix", 35.0f);
    runMessageLoop(150);
    std::thread laterHost(
        [&]
        {
            // The box sets the flag in response to changes, so with no box left it stays false
            // even though mix has changed again.
            setParameter(*processor, "mix", 45.0f);
            juce::MemoryBlock block;
            processor->getStateInformation(block);
        });
    laterHost.join();
    runMessageLoop(50);
    EXPECT_FALSE(static_cast<bool>(presetModifiedFlag(*processor)));
}
} // namespace
