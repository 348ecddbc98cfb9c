// The preset manager and the state block, through real processors. No dialog opens here: every save
// names its file and every load names a file that exists (the dialog paths are in PresetDialogTest).

#include "FinishesWithin.h"
#include "PresetTestSupport.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <string_view>

using namespace krs::test;

namespace
{
// Grows a file to `size` bytes of zeros without writing them: sparse on the file systems tests run on.
// Not std::filesystem::resize_file: MinGW's refuses any size beyond the disk's free space.
bool extendWithZeros(const juce::File& file, std::uintmax_t size)
{
    // The stream opens the existing file without clearing it, so bytes already written, such as a
    // preset, stay at the front.
    juce::FileOutputStream out(file);
    // The order matters: truncate() cuts or extends the file at the current position, so
    // setPosition() has to come first. The chain stops at the first step that fails and reports
    // false, which callers wrap in ASSERT_TRUE.
    return out.openedOk() && out.setPosition(static_cast<juce::int64>(size)) && out.truncate().wasOk();
}

// Each test starts from an emptied documents folder. Tests that loop over several cases call
// emptyDocumentsFolder() again themselves, since SetUp runs once per test and not once per case.
class PresetManagerTest : public ::testing::Test
{
protected:
    void SetUp() override { emptyDocumentsFolder(); }
};

// A state that differs from the defaults in a parameter and both preset properties, so that "nothing
// changed" cannot pass by accident.
void giveDistinctState(MaravelAudioProcessor& processor)
{
    // Goes through the tree, not the parameter object, so the value is in the state at once and a
    // later save has no pending change to bring over.
    setParameterInTree(processor, "predrive", 1.5f);
    setParameterInTree(processor, "mix", 25.0f);
    auto& state = processor.getValueTreeState().state;
    // The name matches none of the files the tests save, so finding "Distinct" afterwards means
    // the state was not renamed.
    state.setProperty("Current_Selected_Preset", "Distinct", nullptr);
    // A successful save has to turn this flag back to false; starting from true makes that
    // visible.
    state.setProperty("Preset_Has_Been_Modified", true, nullptr);
}

// Every file and folder at and below the given one, with the size of each file.
juce::StringArray everythingBelow(const juce::File& top)
{
    juce::StringArray entries;
    // Paths are taken relative to the parent of `top`, so each entry begins with the name of `top`
    // itself. A folder ends in a slash and a file carries its size: a file `Corvalen` holding "in
    // the way" becomes "Corvalen 10".
    auto describe = [&](const juce::File& f)
    {
        entries.add(f.getRelativePathFrom(top.getParentDirectory()) +
                    (f.isDirectory() ? juce::String("/") : " " + juce::String(f.getSize())));
    };
    // A missing top gives an empty list, while an existing one gives at least its own entry, so
    // creating the top is seen as a change.
    if (!top.exists())
        return entries;
    describe(top);
    for (const auto& f : top.findChildFiles(juce::File::findFilesAndDirectories, true, "*"))
        describe(f);
    // The directory search promises no order; sorting lets two snapshots be compared with ==.
    entries.sort(false);
    return entries;
}

// Returns void because the ASSERT macros need it. A failed ASSERT leaves only this helper, not the
// calling test, which then goes on.
void expectDefaultStateTree(const juce::ValueTree& tree)
{
    ASSERT_TRUE(tree.isValid());
    EXPECT_EQ(tree.getType().toString(), "KRS6X");
    // Guards the two lookups by index below. More properties are allowed, but these two have to
    // come first.
    ASSERT_GE(tree.getNumProperties(), 2);
    // The order counts as well as the names: a tree writes its properties in sequence, so swapping
    // them would change the bytes of a preset.
    EXPECT_EQ(tree.getPropertyName(0).toString(), "Current_Selected_Preset");
    EXPECT_EQ(tree.getPropertyName(1).toString(), "Preset_Has_Been_Modified");
    // The stored type is checked separately because toString() would turn other types into text
    // too, and the cast to bool below would likewise accept a number.
    EXPECT_TRUE(tree.getProperty("Current_Selected_Preset").isString());
    EXPECT_EQ(tree.getProperty("Current_Selected_Preset").toString(), "Default");
    EXPECT_TRUE(tree.getProperty("Preset_Has_Been_Modified").isBool());
    EXPECT_FALSE(static_cast<bool>(tree.getProperty("Preset_Has_Been_Modified")));
    EXPECT_EQ(tree.getNumChildren(), 5);
    // Children are found by their id, so their order does not matter. A missing one comes back as
    // an invalid tree, whose hasType() is false, so it fails with the id in the message.
    for (const auto* id : {"predrive", "postgain", "mix", "drivetype", "poweR power"})
        EXPECT_TRUE(tree.getChildWithProperty("id", id).hasType("PARAM")) << id;
}

// Each starting point is prepared on an emptied documents folder before a processor is
// constructed, and all of them have to end with the same folder, file and state.
TEST_F(PresetManagerTest, ConstructionMakesTheFolderAndTheDefaultPreset)
{
    // A std::function lets captureless lambdas of different types share one table; each runs after
    // the folder has been emptied and before the processor exists.
    const std::vector<std::pair<const char*, std::function<void()>>> startingPoints{
        {"an empty documents folder", [] {}},
#ifndef _WIN32 // Windows reports no documents folder at all once it is gone
        {"no documents folder at all", [] { documentsFolder().deleteRecursively(); }},
#endif
        {"an empty preset folder", [] { (void)presetFolder().createDirectory(); }},
    };

    for (const auto& [name, prepare] : startingPoints)
    {
        SCOPED_TRACE(name);
        emptyDocumentsFolder();
        prepare();

        auto processor = makeProcessor();
        // These two are ASSERTs because the rest of the case reads the file and would only produce
        // follow-on failures without it.
        ASSERT_TRUE(presetFolder().isDirectory());
        ASSERT_TRUE(defaultPresetFile().existsAsFile());

        // The file is checked twice: as a tree against the expected defaults, and byte for byte
        // against what the processor itself writes.
        const auto defaultPreset = fileContents(defaultPresetFile());
        expectDefaultStateTree(treeFromBlock(defaultPreset));
        EXPECT_EQ(defaultPreset, stateBlock(*processor))
            << "the Default preset is the state after construction";
        expectDefaultStateTree(processor->getValueTreeState().state);

        auto& manager = processor->getPresetManager();
        // Addresses are compared, not values: the manager has to refer to this very processor and
        // its own value-tree state, not to a copy.
        EXPECT_EQ(&manager.processor, processor.get());
        EXPECT_EQ(&manager.valueTreeState, &processor->getValueTreeState());
        EXPECT_EQ(manager.presetFolder, presetFolder());
        EXPECT_EQ(manager.fileExtension, ".rcp");
        EXPECT_EQ(manager.currentPresetId.toString(), "Current_Selected_Preset");
        EXPECT_EQ(manager.presetModifiedId.toString(), "Preset_Has_Been_Modified");
        // Construction has just written Default.rcp, yet the list is still empty: constructing the
        // manager does not fill it.
        EXPECT_TRUE(manager.presetFiles.isEmpty());
    }
}

// Puts a file at the Default preset's path before construction and checks that its content
// survives, whatever it holds, and that it has no influence on the new state.
TEST_F(PresetManagerTest, AnExistingDefaultPresetIsNeverRewritten)
{
    // Filled from a processor that is gone before the cases start. The files its construction made
    // are cleared by the emptying at the top of each case.
    juce::MemoryBlock otherValidBlock;
    {
        auto other = makeProcessor();
        giveDistinctState(*other);
        otherValidBlock = stateBlock(*other);
    }

    // The three contents separate "exists" from "is valid": the first two could not be loaded as a
    // preset, the third could, and all three have to be left alone.
    const std::vector<std::pair<const char*, juce::MemoryBlock>> existingContents{
        {"bytes that are no preset", juce::MemoryBlock("not a preset", 12)},
        {"an empty file", juce::MemoryBlock()},
        {"a preset of another state", otherValidBlock},
    };

    for (const auto& [name, contents] : existingContents)
    {
        SCOPED_TRACE(name);
        emptyDocumentsFolder();
        // No processor has made the folder yet in this case, so the test has to create it before
        // it can place the file.
        ASSERT_TRUE(presetFolder().createDirectory());
        ASSERT_TRUE(writeFile(defaultPresetFile(), contents));

        auto processor = makeProcessor();
        // Compared as text: juce::MemoryBlock's own comparison hands memcmp a null pointer when empty.
        EXPECT_EQ(fileContents(defaultPresetFile()).toBase64Encoding(), contents.toBase64Encoding());
        // The exact listing also catches a second file, such as a renamed copy of the old one.
        EXPECT_EQ(folderEntries(presetFolder()), juce::StringArray("Default.rcp"));
        // The existing file is not loaded either: the state is the constructed one.
        expectDefaultStateTree(processor->getValueTreeState().state);
    }
}

TEST_F(PresetManagerTest, ADeletedDefaultPresetIsWrittenByTheNextProcessor)
{
    {
        // The scope ends the first processor's life before its file is deleted, so only the second
        // one can bring the file back.
        auto first = makeProcessor();
    }
    ASSERT_TRUE(defaultPresetFile().deleteFile());

    auto second = makeProcessor();
    ASSERT_TRUE(defaultPresetFile().existsAsFile());
    // Nothing has changed the second processor since construction, so its current block is still
    // what it wrote as the default.
    EXPECT_EQ(fileContents(defaultPresetFile()), stateBlock(*second));

    // And a Default preset that is there is left alone by every later processor, while it lives.
    const auto written = fileContents(defaultPresetFile());
    // From here on the live state differs from the file, so any rewrite by the second processor
    // would show as changed bytes. The direct call and the construction of a third processor are
    // the two ways checked.
    giveDistinctState(*second);
    second->getPresetManager().createDefaultPresetIfMissing();
    auto third = makeProcessor();
    EXPECT_EQ(fileContents(defaultPresetFile()), written);
}

TEST_F(PresetManagerTest, APresetFolderThatCannotBeMadeOrWrittenBreaksNothing)
{
    struct Obstacle
    {
        const char* name;
        std::function<void()> obstruct;
        // True only for the last obstacle: a folder named Default.rcp stops the default preset
        // from being written, but other files can still be saved beside it.
        bool presetFolderUsable;
    };
    const std::vector<Obstacle> obstacles{
        {"a file where the maker's folder should be",
         [] { ASSERT_TRUE(documentsFolder().getChildFile("Corvalen").replaceWithText("in the way")); },
         false},
        {"a file where the preset folder should be",
         []
         {
             // The parent has to exist before a file can be put in the preset folder's place. An
             // ASSERT inside the lambda leaves the lambda only.
             ASSERT_TRUE(presetFolder().getParentDirectory().createDirectory());
             ASSERT_TRUE(presetFolder().replaceWithText("in the way"));
         },
         false},
        {"a folder where the Default preset should be",
         [] { ASSERT_TRUE(defaultPresetFile().createDirectory()); }, true},
    };

    for (const auto& [name, obstruct, presetFolderUsable] : obstacles)
    {
        SCOPED_TRACE(name);
        emptyDocumentsFolder();
        obstruct();
        // Taken after the obstacle is in place and before the processor is built, so it records
        // what construction must not touch.
        const auto before = everythingBelow(documentsFolder().getChildFile("Corvalen"));

        auto processor = makeProcessor();
        expectDefaultStateTree(processor->getValueTreeState().state);
        EXPECT_EQ(everythingBelow(documentsFolder().getChildFile("Corvalen")), before)
            << "nothing was written, and nothing was left behind";

        // Saving into a broken folder writes nothing, and the state goes on naming the preset it named
        // before; a preset elsewhere still saves and loads.
        auto& manager = processor->getPresetManager();
        // One flag drives the three checks: where the folder is usable the save succeeds and the
        // state is renamed to "Lost"; otherwise the result is a failure, no file appears and the
        // name stays "Default".
        EXPECT_EQ(manager.savePreset(nullptr, presetFolder().getChildFile("Lost.rcp")).wasOk(),
                  presetFolderUsable);
        EXPECT_EQ(presetFolder().getChildFile("Lost.rcp").existsAsFile(), presetFolderUsable);
        EXPECT_EQ(currentPresetName(*processor), presetFolderUsable ? "Lost" : "Default");

        // Directly in the documents folder, outside the obstructed path, so all three obstacles
        // leave it writable.
        const auto elsewhere = documentsFolder().getChildFile("Elsewhere.rcp");
        setParameterInTree(*processor, "postgain", 6.0f);
        manager.savePreset(nullptr, elsewhere);
        // Moves the value away from the saved 6 so that the check for 6 can only pass if the load
        // restored it.
        setParameterInTree(*processor, "postgain", -3.0f);
        manager.loadPreset(elsewhere, nullptr);
        EXPECT_FLOAT_EQ(parameterValue(*processor, "postgain"), 6.0f);
        EXPECT_EQ(currentPresetName(*processor), "Elsewhere");
    }
}

#ifdef _WIN32
// Names with a character Windows forbids in file names are refused before anything is written or
// changed, with a result that names the character. Under Wine ':' would even be written, as a file
// Windows itself could never open.
TEST_F(PresetManagerTest, ANameWithACharacterWindowsForbidsIsRefusedAndSaysWhy)
{
    // A first successful save gives the state the name "Before"; each refused save has to leave
    // that name and the folder listing untouched.
    auto processor = makeProcessor();
    auto& manager = processor->getPresetManager();
    ASSERT_TRUE(manager.savePreset(nullptr, presetFolder().getChildFile("Before.rcp")).wasOk());
    const auto filesBefore = everythingBelow(presetFolder());

    struct Case
    {
        const char* name;
        const char* named; // how the result names the character
    };
    // Printable characters are expected between double quotes, so a quote itself appears as three
    // in a row. The tab cannot be shown that way and is named by its code, 9.
    for (const auto& c : {Case{"Verse: loud", "\":\""}, Case{"Why?", "\"?\""}, Case{"a*b", "\"*\""},
                          Case{"<x", "\"<\""}, Case{"x>", "\">\""}, Case{"a|b", "\"|\""},
                          Case{"say \"hi", "\"\"\""}, Case{"tab\there", "the control character 9"}})
    {
        SCOPED_TRACE(c.name);
        // The extension is added here, so the forbidden character sits in the name part of the
        // file name.
        const auto result =
            manager.savePreset(nullptr, presetFolder().getChildFile(juce::String(c.name) + ".rcp"));
        EXPECT_TRUE(result.failed());
        EXPECT_TRUE(result.getErrorMessage().contains(c.named)) << result.getErrorMessage();
        EXPECT_EQ(currentPresetName(*processor), "Before");
        EXPECT_EQ(everythingBelow(presetFolder()), filesBefore);
    }

    // Every other mark is a name like any other, in any script.
    const juce::String legal(
        juce::CharPointer_UTF8("Verse - loud (2) #1, J\xc3\xb6rg's & \xe9\x9f\xb3 [v2]"));
    // Punctuation, a letter beyond ASCII and a character of another script go through together,
    // and the state has to take the name over unchanged.
    EXPECT_TRUE(manager.savePreset(nullptr, presetFolder().getChildFile(legal + ".rcp")).wasOk());
    EXPECT_TRUE(presetFolder().getChildFile(legal + ".rcp").existsAsFile());
    EXPECT_EQ(currentPresetName(*processor), legal);
}
#endif

// Saves over nothing, over a shorter file and over a longer one. The result has to equal the
// processor's own block each time, which rules out both a leftover tail and a partial write.
TEST_F(PresetManagerTest, ASavedPresetIsExactlyTheStateBlock)
{
    const std::vector<std::pair<const char*, juce::MemoryBlock>> existingContents{
        {"no file of that name yet", {}},
        {"a shorter file of that name", juce::MemoryBlock("x", 1)},
        {"a much longer file of that name", juce::MemoryBlock(100000, true)},
    };

    for (const auto& [name, contents] : existingContents)
    {
        SCOPED_TRACE(name);
        emptyDocumentsFolder();
        // Has to come before the target is filled: constructing the processor is what makes the
        // preset folder after the emptying.
        auto processor = makeProcessor();
        const auto target = presetFolder().getChildFile("Warm Drive.rcp");
        // An empty block stands for "no file", so nothing is created for the first case.
        if (contents.getSize() > 0)
        {
            ASSERT_TRUE(target.replaceWithData(contents.getData(), contents.getSize()));
        }

        // Sets the name to "Distinct" and the flag to true, so both preset properties have to be
        // changed by the save.
        giveDistinctState(*processor);
        processor->getPresetManager().savePreset(nullptr, target);

        EXPECT_EQ(currentPresetName(*processor), "Warm Drive");
        EXPECT_TRUE(presetModifiedFlag(*processor).isBool());
        EXPECT_FALSE(static_cast<bool>(presetModifiedFlag(*processor)));

        const auto saved = fileContents(target);
        // The block is read after the save, with the new name and the cleared flag in it. The file
        // can only match if those were set in what was written; a block taken from the earlier
        // state would still say "Distinct".
        EXPECT_EQ(saved, stateBlock(*processor)) << "one block, byte for byte, and nothing of the old file";
        const auto tree = treeFromBlock(saved);
        EXPECT_EQ(tree.getProperty("Current_Selected_Preset").toString(), "Warm Drive");
        EXPECT_FALSE(static_cast<bool>(tree.getProperty("Preset_Has_Been_Modified")));
        EXPECT_FLOAT_EQ(static_cast<float>(tree.getChildWithProperty("id", "predrive").getProperty("value")),
                        1.5f);

        EXPECT_EQ(folderEntries(presetFolder()), juce::StringArray("Default.rcp", "Warm Drive.rcp"))
            << "no temporary file is left beside the preset";
    }
}

// Makes a write fail in the middle of a save and checks that the old file survives with its exact
// bytes and that no partial file is left beside it.
TEST_F(PresetManagerTest, AFailedSaveLeavesTheExistingPresetAsItWas)
{
#ifdef _WIN32
    GTEST_SKIP() << "the full disk is simulated with a file size limit, which Windows does not have";
#else
    auto processor = makeProcessor();
    auto& manager = processor->getPresetManager();
    const auto target = presetFolder().getChildFile("Keep Me.rcp");
    manager.savePreset(nullptr, target);
    const auto before = fileContents(target);
    // Without a changed state the second save would write the same bytes, and the comparison could
    // not tell a kept file from a replaced one.
    giveDistinctState(*processor);

    {
        // Files may grow to 16 bytes only: the new block cannot be written (as on a full disk).
        rlimit original{};
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &original), 0);
        // By default this signal ends the process when a write passes the limit. Ignored, it lets
        // the write return an error that the save has to deal with.
        const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = original;
        // Only the soft limit is lowered. The hard limit stays as it was, so the process may raise
        // the soft one again afterwards.
        small.rlim_cur = 16;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);

        manager.savePreset(nullptr, target);

        // The limit applies to the whole process, so it is put back before the checks and before
        // any other file is written.
        setrlimit(RLIMIT_FSIZE, &original);
        std::signal(SIGXFSZ, previousHandler);
    }

    EXPECT_EQ(fileContents(target), before);
    EXPECT_EQ(folderEntries(presetFolder()), juce::StringArray("Default.rcp", "Keep Me.rcp"));

    // A folder as the target gets nothing written and stays a folder.
    const auto folderTarget = presetFolder().getChildFile("A Folder.rcp");
    // The folder is not empty of meaning: a save that removed its target first could replace it,
    // so both its kind and the listing are checked.
    ASSERT_TRUE(folderTarget.createDirectory());
    manager.savePreset(nullptr, folderTarget);
    EXPECT_TRUE(folderTarget.isDirectory());
    EXPECT_EQ(folderEntries(presetFolder()), juce::StringArray("A Folder.rcp", "Default.rcp", "Keep Me.rcp"));
#endif
}

// A name is saved exactly when the file system takes its file name (255 bytes here): the temporary
// file of the save never makes a legal name fail, and a name whose file cannot be written is never
// reported as saved (the state keeps naming the preset it named before).
TEST_F(PresetManagerTest, ANameIsSavedExactlyWhenItsFileCanBeWritten)
{
    const juce::String cjk = juce::String::fromUTF8("\xe9\x9f\xb3"); // 3 bytes in UTF-8
    struct NameCase
    {
        const char* what;
        juce::String name;
        bool saved;
    };
    // The extension adds 4 bytes: 251 + 4 = 255 fits and 252 + 4 = 256 does not; 83 * 3 + 4 = 253
    // fits and 84 * 3 + 4 = 256 does not. The 240 and 78 character names give 244 and 238 bytes,
    // legal themselves but close enough that a temporary name built by adding a long suffix would
    // pass 255.
    const NameCase cases[] = {
        {"240 ASCII characters", juce::String::repeatedString("a", 240), true},
        {"251 ASCII characters, a file name of 255 bytes", juce::String::repeatedString("b", 251), true},
        {"252 ASCII characters, a file name of 256 bytes", juce::String::repeatedString("c", 252), false},
        {"78 CJK characters", juce::String::repeatedString(cjk, 78), true},
        {"83 CJK characters, a file name of 253 bytes", juce::String::repeatedString(cjk, 83), true},
        {"84 CJK characters, a file name of 256 bytes", juce::String::repeatedString(cjk, 84), false},
    };

    auto processor = makeProcessor();
    auto& manager = processor->getPresetManager();
    // A reference to the live tree, so the checks below see what each save does to it.
    auto& state = processor->getValueTreeState().state;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Repeated for each case because a successful save renames the state and clears the flag.
        giveDistinctState(*processor);
        const auto file = presetFolder().getChildFile(c.name + ".rcp");
        manager.savePreset(nullptr, file);

        EXPECT_EQ(file.existsAsFile(), c.saved);
        EXPECT_EQ(state["Current_Selected_Preset"].toString(), c.saved ? c.name : juce::String("Distinct"));
        // The flag mirrors the outcome: cleared by a save that worked, still true after one that
        // did not.
        EXPECT_EQ(static_cast<bool>(state["Preset_Has_Been_Modified"]), !c.saved);
        if (c.saved)
        {
            EXPECT_EQ(fileContents(file), stateBlock(*processor));
            // Removing the saved file lets one expected listing serve both outcomes.
            ASSERT_TRUE(file.deleteFile());
        }
        EXPECT_EQ(folderEntries(presetFolder()), juce::StringArray("Default.rcp")) << "nothing left behind";
    }

    // Other targets that cannot be written: a folder, and a folder that is not there.
    for (const auto& target :
         {presetFolder().getChildFile("A Folder.rcp"), presetFolder().getChildFile("missing/Inside.rcp")})
    {
        SCOPED_TRACE(target.getFullPathName().toStdString());
        if (target.getFileName() == "A Folder.rcp")
        {
            ASSERT_TRUE(target.createDirectory());
        }
        // Neither target can become a file, so the name and the flag set here both have to survive
        // the save.
        giveDistinctState(*processor);
        manager.savePreset(nullptr, target);
        EXPECT_EQ(state["Current_Selected_Preset"].toString(), "Distinct");
        EXPECT_TRUE(static_cast<bool>(state["Preset_Has_Been_Modified"]));
    }
}

// The preset's name is stored inside the block, so moving the file does not alter it: loading
// Renamed.rcp gives "Original".
TEST_F(PresetManagerTest, ARenamedPresetLoadsTheNameItWasSavedUnder)
{
    auto processor = makeProcessor();
    auto& manager = processor->getPresetManager();
    const auto original = presetFolder().getChildFile("Original.rcp");
    setParameterInTree(*processor, "predrive", 1.25f);
    setParameterInTree(*processor, "drivetype", 3.0f);
    manager.savePreset(nullptr, original);

    const auto renamed = presetFolder().getChildFile("Renamed.rcp");
    ASSERT_TRUE(original.moveFileTo(renamed));
    // Moves predrive and mix off their saved values, and the next line does the same for
    // drivetype, so each check below needs a real load to pass.
    giveDistinctState(*processor);
    setParameterInTree(*processor, "drivetype", 1.0f);

    manager.loadPreset(renamed, nullptr);
    EXPECT_EQ(currentPresetName(*processor), "Original");
    EXPECT_FALSE(static_cast<bool>(presetModifiedFlag(*processor)));
    EXPECT_FLOAT_EQ(parameterValue(*processor, "predrive"), 1.25f);
    EXPECT_FLOAT_EQ(parameterValue(*processor, "drivetype"), 3.0f);
    // Not set before the save, so the preset holds the default of 100; the load has to replace the
    // 25 set above.
    EXPECT_FLOAT_EQ(parameterValue(*processor, "mix"), 100.0f);
}

// Attaches two recorders and names one as excluded in the first case and none in the second. The
// other recorder has to get both changes in both cases, the name first and the flag second.
TEST_F(PresetManagerTest, ASaveTellsEveryListenerButTheExcludedOneInPropertyOrder)
{
    struct Case
    {
        const char* name;
        bool excludeFirst;
    };
    for (const auto& c : {Case{"the selector excluded", true}, Case{"no listener excluded", false}})
    {
        SCOPED_TRACE(c.name);
        emptyDocumentsFolder();
        auto processor = makeProcessor();
        // A tree reports a property only when its value really changes. Starting from "Distinct"
        // and true ensures that both writes of the save are changes.
        giveDistinctState(*processor);

        auto& state = processor->getValueTreeState().state;
        PropertyChangeRecorder excluded, other;
        state.addListener(&excluded);
        state.addListener(&other);

        processor->getPresetManager().savePreset(c.excludeFirst ? &excluded : nullptr,
                                                 presetFolder().getChildFile("Told.rcp"));
        // Removed before the recorders go out of scope, since the tree keeps only pointers to its
        // listeners.
        state.removeListener(&excluded);
        state.removeListener(&other);

        const juce::StringArray bothInOrder("Current_Selected_Preset", "Preset_Has_Been_Modified");
        EXPECT_EQ(other.changes, bothInOrder);
        EXPECT_EQ(excluded.changes, c.excludeFirst ? juce::StringArray() : bothInOrder);
    }
}

// Marks the state as modified on any other change in the tree, as the preset selector does.
class ModifiedMarker final : public juce::ValueTree::Listener
{
public:
    // Keeps a reference and registers itself, so the tree has to outlive this object. In the test
    // it is declared after the processor and is therefore destroyed first.
    explicit ModifiedMarker(juce::ValueTree& stateTree) : state(stateTree) { state.addListener(this); }
    ~ModifiedMarker() override { state.removeListener(this); }

    void valueTreePropertyChanged(juce::ValueTree&, const juce::Identifier& property) override
    {
        // Both preset properties are left out. Reacting to the flag would make the write below
        // call this method again for its own change, and reacting to the name would mark a preset
        // as modified just because it was renamed.
        if (property.toString() != "Current_Selected_Preset" &&
            property.toString() != "Preset_Has_Been_Modified")
            state.setProperty("Preset_Has_Been_Modified", true, nullptr);
    }

private:
    juce::ValueTree& state;
};

// Checks the order of steps inside a save: a parameter change still waiting outside the tree has
// to be brought in before the modified flag is cleared.
TEST_F(PresetManagerTest, AParameterChangeNotYetInTheTreeIsSavedAndTheSavedFlagStaysFalse)
{
    auto processor = makeProcessor();
    auto& state = processor->getValueTreeState().state;
    ModifiedMarker selector(state);

    // As a host or a knob sets it: the parameter has the value, the tree gets it later.
    auto* mix = processor->getValueTreeState().getParameter("mix");
    // The setter takes a normalised value from 0 to 1, so 42 is converted through the parameter's
    // own range first.
    mix->setValueNotifyingHost(mix->convertTo0to1(42.0f));
    // Confirms the premise: the parameter is already at 42 while the tree still says 100. If the
    // tree were up to date here, the test would prove nothing.
    ASSERT_FLOAT_EQ(static_cast<float>(state.getChildWithProperty("id", "mix").getProperty("value")), 100.0f);

    const auto file = presetFolder().getChildFile("Fresh.rcp");
    // Excluding the marker covers only the save's own property writes. The arrival of 42 in the
    // tree is an ordinary change that the marker answers by raising the flag, so a flag cleared
    // earlier would end up true.
    processor->getPresetManager().savePreset(&selector, file);

    const auto saved = treeFromBlock(fileContents(file));
    EXPECT_FLOAT_EQ(static_cast<float>(saved.getChildWithProperty("id", "mix").getProperty("value")), 42.0f);
    EXPECT_FALSE(static_cast<bool>(saved.getProperty("Preset_Has_Been_Modified")));
    EXPECT_FALSE(static_cast<bool>(presetModifiedFlag(*processor)));
    // Asking for the block once more must bring in nothing new: the file already holds the current
    // state.
    EXPECT_EQ(fileContents(file), stateBlock(*processor));
}

// Blocks that must change nothing, neither from a host nor from a preset file.
std::vector<std::pair<std::string, juce::MemoryBlock>> blocksThatAreNoState(const juce::MemoryBlock& valid)
{
    // The size given for "KRS6X" is 6 and not 5, so the closing zero of the string is part of the
    // block.
    std::vector<std::pair<std::string, juce::MemoryBlock>> blocks{
        {"an empty block", {}},
        {"a zero byte", juce::MemoryBlock(1, true)},
        {"text", juce::MemoryBlock("<preset name=\"Warm\"/>", 21)},
        {"the state type alone", juce::MemoryBlock("KRS6X", 6)},
        {"a tree claiming two billion children",
         blockFromBytes({'K', 'R', 'S', '6', 'X', 0, 0, 4, 0xff, 0xff, 0xff, 0x7f})},
        {"a property of two gigabytes",
         blockFromBytes({'K', 'R', 'S', '6', 'X', 0, 1, 1, 'p', 0, 4, 0xff, 0xff, 0xff, 0x7f, 8, 0})},
        {"an array of two billion elements",
         blockFromBytes({'K', 'R', 'S', '6', 'X', 0, 1, 1, 'p', 0, 1, 6, 7, 4, 0xff, 0xff, 0xff, 0x7f, 0})},
    };

    // Names and text that are not UTF-8 would not read back as they were written.
    auto brokenText = valid;
    // The type name opens the block, so index 1 is its second character. The byte 0xff cannot
    // occur anywhere in UTF-8.
    static_cast<unsigned char*>(brokenText.getData())[1] = 0xff; // inside the type "KRS6X"
    blocks.emplace_back("a type that is not UTF-8", brokenText);
    // Goes through a tree to plant a known word in the block, which can then be found by its bytes
    // without knowing its offset.
    auto named = treeFromBlock(valid);
    named.setProperty("Current_Selected_Preset", "Warm", nullptr);
    auto brokenValue = blockFromTree(named);
    auto* bytes = static_cast<char*>(brokenValue.getData());
    const std::string_view word("Warm");
    auto* found = std::search(bytes, bytes + brokenValue.getSize(), word.begin(), word.end());
    // Writes only if the word was found. The `a` of "Warm" becomes a lead byte and the plain `r`
    // after it cannot continue it; the length stays the same, so the block is still well formed in
    // every other respect.
    if (found != bytes + brokenValue.getSize())
        found[1] = static_cast<char>(0xc3); // a lead byte followed by no continuation byte
    blocks.emplace_back("a preset name that is not UTF-8", brokenValue);

    juce::MemoryOutputStream deep;
    // Five bytes per level make 500,000 bytes in all. A reader that called itself for each level
    // without a bound would run through its stack here.
    for (int i = 0; i < 100000; ++i)
        deep.write("a\0\0\1\1", 5);
    blocks.emplace_back("trees nested 100000 deep", deep.getMemoryBlock());

    // The fixed seed gives the same 20 blocks on each run, so a failure named "random bytes 7" can
    // be repeated.
    juce::Random random(5);
    for (int i = 0; i < 20; ++i)
    {
        // nextInt(2000) gives 0 to 1999, so the size is between 1 and 2000 and is not zero.
        juce::MemoryBlock noise(static_cast<size_t>(1 + random.nextInt(2000)));
        random.fillBitsRandomly(noise.getData(), noise.getSize());
        blocks.emplace_back("random bytes " + std::to_string(i), noise);
    }

    // Covers each proper prefix: length 0 is already in the list as the empty block, and the full
    // length is left out because it is a valid state. A block of 300 bytes would give 299 cases.
    for (size_t length = 1; length < valid.getSize(); ++length)
        blocks.emplace_back("the first " + std::to_string(length) + " bytes of a preset",
                            juce::MemoryBlock(valid.getData(), length));
    return blocks;
}

// Offers each block first as host data and then as a preset file, and compares the whole state
// after each. One processor serves all of them, so a change that slipped through would also fail
// the later cases.
TEST_F(PresetManagerTest, BlocksThatAreNoTreeChangeNothing)
{
    auto processor = makeProcessor();
    auto& manager = processor->getPresetManager();
    // Taken before the state is made distinct. The truncated blocks therefore describe different
    // values, and taking over even part of one would show.
    const auto valid = stateBlock(*processor);
    giveDistinctState(*processor);
    const auto before = stateBlock(*processor);
    const auto file = presetFolder().getChildFile("Broken.rcp");

    for (const auto& [name, block] : blocksThatAreNoState(valid))
    {
        SCOPED_TRACE(name);
        processor->setStateInformation(block.getData(), static_cast<int>(block.getSize()));
        EXPECT_EQ(stateBlock(*processor), before) << "from the host";

        ASSERT_TRUE(writeFile(file, block));
        manager.loadPreset(file, nullptr);
        EXPECT_EQ(stateBlock(*processor), before) << "from a preset file";
    }

    // The data is valid here, so only the negative size can be the reason to refuse it; the next
    // line pairs a plausible size with a null pointer.
    processor->setStateInformation(valid.getData(), -1);
    processor->setStateInformation(nullptr, 100);
    EXPECT_EQ(stateBlock(*processor), before);
    // The block is built from the state; this also checks the value of the parameter itself.
    EXPECT_FLOAT_EQ(parameterValue(*processor, "predrive"), 1.5f);
}

// A whole tree with one parameter value that is no number a parameter can take (the value-tree state
// would hand it to the audio path as NaN, or convert it out of the float range): that parameter takes
// its default and every other value, the preset properties included, is restored.
TEST_F(PresetManagerTest, AStateWithOneUnusableValueRestoresEveryOtherValue)
{
    // The largest float is about 3.4e38, so 3.5e38 is an ordinary double that no float can hold.
    // The text "1e400" lies beyond the range of a double as well. Values come both as numbers and
    // as text because a tree property can hold either.
    const std::vector<std::pair<const char*, juce::var>> unusableValues{
        {"not a number", std::numeric_limits<double>::quiet_NaN()},
        {"the text nan", "nan"},
        {"infinity", std::numeric_limits<double>::infinity()},
        {"the text -inf", "-inf"},
        {"just beyond the float range", 3.5e38},
        {"far beyond the float range", 1.0e300},
        {"text far beyond the float range", "1e400"},
    };
    const std::vector<std::pair<const char*, float>> saved{
        {"predrive", 1.5f}, {"postgain", -7.5f}, {"mix", 25.0f}, {"drivetype", 4.0f}, {"poweR power", 0.0f}};

    const std::vector<std::pair<const char*, float>> other{
        {"predrive", 0.5f}, {"postgain", 3.0f}, {"mix", 80.0f}, {"drivetype", 1.0f}, {"poweR power", 1.0f}};

    auto processor = makeProcessor();
    // Read from the fresh processor before anything is set, so the expected defaults come from the
    // parameters and are not repeated here.
    std::map<juce::String, float> defaults;
    for (const auto& [id, unused] : saved)
        defaults[id] = parameterValue(*processor, id);
    for (const auto& [id, value] : saved)
        setParameterInTree(*processor, id, value);
    processor->getValueTreeState().state.setProperty("Current_Selected_Preset", "Saved", nullptr);
    // The good block that each case starts from: all five saved values and the name "Saved".
    const auto valid = stateBlock(*processor);
    // Before each restore: values that differ both from the saved ones and from the defaults.
    for (const auto& [id, value] : other)
        setParameterInTree(*processor, id, value);
    processor->getValueTreeState().state.setProperty("Current_Selected_Preset", "Other", nullptr);
    const auto otherState = stateBlock(*processor);
    const auto file = presetFolder().getChildFile("OneBadValue.rcp");

    // Five parameters, seven values and two ways in make 70 restores, each with exactly one bad
    // value.
    for (const auto& [badId, unused] : saved)
        for (const auto& [name, value] : unusableValues)
        {
            SCOPED_TRACE(std::string(badId) + " holds a value that is " + name);
            auto tree = treeFromBlock(valid);
            // The tree is parsed anew for each case, so the bad value of one case does not carry
            // over to the next.
            tree.getChildWithProperty("id", badId).setProperty("value", value, nullptr);
            const auto block = blockFromTree(tree);
            ASSERT_TRUE(writeFile(file, block));

            for (const bool fromPresetFile : {false, true})
            {
                // Returns to known other values before each restore. A parameter that was simply
                // left alone would then show, for example, mix at 80 instead of the saved 25 or
                // the default 100.
                processor->setStateInformation(otherState.getData(), static_cast<int>(otherState.getSize()));
                if (fromPresetFile)
                    processor->getPresetManager().loadPreset(file, nullptr);
                else
                    processor->setStateInformation(block.getData(), static_cast<int>(block.getSize()));

                // With mix as the bad one, mix has to be 100 while predrive, postgain, drivetype
                // and poweR power have to be 1.5, -7.5, 4 and 0. The id is wrapped in a
                // juce::String so that text is compared and not two pointers.
                for (const auto& [id, expected] : saved)
                    EXPECT_EQ(parameterValue(*processor, id),
                              juce::String(id) == badId ? defaults[id] : expected)
                        << id << (fromPresetFile ? " from a preset file" : " from the host");
                EXPECT_EQ(processor->getValueTreeState().state["Current_Selected_Preset"].toString(),
                          "Saved");
                // Checks the written state as well as the live parameter: otherwise the bad value
                // could stay in the tree and come back with the next save.
                const auto stored = treeFromBlock(stateBlock(*processor));
                EXPECT_EQ(static_cast<float>(stored.getChildWithProperty("id", badId)["value"]),
                          defaults[badId])
                    << "the stored state holds the default";
            }
        }
}

// Any readable tree is taken over whole, whatever its type, and what follows the tree in the block
// is ignored. Both ways in have to behave alike.
TEST_F(PresetManagerTest, AValidTreeOfAnyTypeReplacesTheState)
{
    juce::ValueTree foreign("SomeOtherPlugin");
    foreign.setProperty("colour", "teal", nullptr);

    juce::MemoryBlock savedElsewhere;
    {
        auto other = makeProcessor();
        setParameterInTree(*other, "mix", 40.0f);
        other->getPresetManager().savePreset(nullptr, presetFolder().getChildFile("From Elsewhere.rcp"));
        // Taken after the save, so the block carries the name "From Elsewhere". Only the block is
        // needed later; the file goes with the emptying in the loop.
        savedElsewhere = stateBlock(*other);
    }
    auto withTrailingBytes = savedElsewhere;
    withTrailingBytes.append("\xff\x01", 2);

    struct Case
    {
        const char* name;
        juce::MemoryBlock block;
        const char* type;
        // The value expected for mix after the restore. It differs from the 25 set beforehand in
        // all cases, so an ignored block would be noticed.
        float mix;
    };
    const std::vector<Case> cases{
        // It holds no parameters, so the value-tree state gives each its default.
        {"another tree type", blockFromTree(foreign), "SomeOtherPlugin", 100.0f},
        {"a preset of this plug-in", savedElsewhere, "KRS6X", 40.0f},
        {"a preset followed by stray bytes", withTrailingBytes, "KRS6X", 40.0f},
    };

    for (const auto& c : cases)
    {
        for (const bool fromFile : {false, true})
        {
            SCOPED_TRACE(std::string(c.name) + (fromFile ? ", from a preset file" : ", from the host"));
            emptyDocumentsFolder();
            auto processor = makeProcessor();
            giveDistinctState(*processor);

            if (fromFile)
            {
                const auto file = presetFolder().getChildFile("Loaded.rcp");
                ASSERT_TRUE(writeFile(file, c.block));
                processor->getPresetManager().loadPreset(file, nullptr);
            }
            else
            {
                processor->setStateInformation(c.block.getData(), static_cast<int>(c.block.getSize()));
            }

            // Goes through the processor's own output, so the foreign type has to survive a full
            // round trip and not only sit in the live tree.
            const auto written = treeFromBlock(stateBlock(*processor));
            EXPECT_EQ(written.getType().toString(), c.type);
            EXPECT_EQ(processor->getValueTreeState().state.getType().toString(), c.type);
            EXPECT_FLOAT_EQ(parameterValue(*processor, "mix"), c.mix);
            if (juce::String(c.type) == "SomeOtherPlugin")
            {
                EXPECT_EQ(written.getProperty("colour").toString(), "teal");
                // The old tree is replaced and not merged: the property that was there before the
                // restore has to be gone.
                EXPECT_FALSE(written.hasProperty("Current_Selected_Preset"));
            }
            else
            {
                // The name comes from the block. Even when the file is called Loaded.rcp, the
                // state does not take that name.
                EXPECT_EQ(written.getProperty("Current_Selected_Preset").toString(), "From Elsewhere");
            }
        }
    }
}

// Pads one valid preset with zeros to sizes around the limit. As the front of the file stays
// loadable, the size alone decides whether it is read.
TEST_F(PresetManagerTest, HugeAndOddPresetFilesAreNotRead)
{
    auto processor = makeProcessor();
    auto& manager = processor->getPresetManager();
    juce::MemoryBlock other;
    {
        auto elsewhere = makeProcessor();
        setParameterInTree(*elsewhere, "postgain", 12.0f);
        other = stateBlock(*elsewhere);
    }

    // A preset padded with zeros: read whole up to the limit, refused beyond it without reading it all.
    const auto limit = static_cast<std::uintmax_t>(ProcessorPresetManager::maxPresetFileBytes);
    struct Case
    {
        const char* name;
        std::uintmax_t size;
        bool loads;
    };
    // 5 << 30 is 5,368,709,120, beyond the 2,147,483,647 of a 32-bit int. Cut to 32 bits it would
    // be 1,073,741,824, a positive number that looks like a real size. The braces make the shift
    // happen in the wide type.
    const std::vector<Case> cases{
        {"exactly at the size limit", limit, true},
        {"one byte over the limit", limit + 1, false},
        {"beyond what an int can count", std::uintmax_t{5} << 30, false},
    };

    const auto file = presetFolder().getChildFile("Padded.rcp");
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Reset for each case: after a load the value is 12, which would hide whether the next
        // file was refused.
        setParameterInTree(*processor, "postgain", -6.0f);
        // Brings the file back to the bare preset before it is extended, so each case starts from
        // the same front.
        ASSERT_TRUE(file.replaceWithData(other.getData(), other.getSize()));
        ASSERT_TRUE(extendWithZeros(file, c.size));
        manager.loadPreset(file, nullptr);
        EXPECT_FLOAT_EQ(parameterValue(*processor, "postgain"), c.loads ? 12.0f : -6.0f);
    }
    ASSERT_TRUE(file.deleteFile());

    // A folder named like a preset is not read and does not ask for a file.
    const auto before = stateBlock(*processor);
    const auto folder = presetFolder().getChildFile("Folder.rcp");
    ASSERT_TRUE(folder.createDirectory());
    // An existing folder takes the load down another path than a missing file would; the state has
    // to stay as it is.
    manager.loadPreset(folder, nullptr);
    EXPECT_EQ(stateBlock(*processor), before);
}

// Named like a preset but no regular file: a FIFO (opening it would wait for a writer on the message
// thread), a link to one, a link to a device. None is read, the state stays, nothing waits.
#ifndef _WIN32 // FIFOs and device links are POSIX file system objects
TEST_F(PresetManagerTest, APresetThatIsNoRegularFileIsNotReadAndNothingWaits)
{
    // Puts a different kind of object at a preset path in each round and runs the load under a
    // time limit, so a load that blocks is reported as a failure.
    auto processor = makeProcessor();
    auto& manager = processor->getPresetManager();
    giveDistinctState(*processor);
    const auto before = stateBlock(*processor);

    // The pipe that the link case points to. Its own name does not end in .rcp, so it serves only
    // as a target.
    const auto fifo = presetFolder().getChildFile("Pipe.fifo").getFullPathName().toStdString();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct Obstacle
    {
        const char* what;
        const char* name;
        // Creates the object at the given path; it runs before the load is started.
        std::function<void(const std::string&)> put;
    };
    const Obstacle obstacles[] = {
        {"a FIFO", "Fifo.rcp", [](const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }},
        {"a link to a FIFO", "Linked.rcp",
         [&](const std::string& path) { std::filesystem::create_symlink(fifo, path); }},
        {"a link to a device", "Device.rcp",
         [](const std::string& path) { std::filesystem::create_symlink("/dev/zero", path); }},
    };
    for (const auto& obstacle : obstacles)
    {
        SCOPED_TRACE(obstacle.what);
        const auto file = presetFolder().getChildFile(obstacle.name);
        const auto path = file.getFullPathName().toStdString();
        obstacle.put(path);
        // Opening the write end lets a reader stuck in open() go on, and closing it again gives
        // that reader an end of file. With O_NONBLOCK the open fails at once if nobody is reading,
        // so this step does not wait either.
        const auto release = [&]
        {
            // Both paths are tried: in the first case the FIFO is at `path` itself, in the second
            // the link and its target lead to the same pipe.
            for (const auto& target : {path, fifo})
            {
                const int writer = ::open(target.c_str(), O_WRONLY | O_NONBLOCK);
                if (writer >= 0)
                    ::close(writer);
            }
        };
        // The file and the release step go to the helper together: the load runs against five
        // seconds, and the release is there to free one that is stuck.
        EXPECT_TRUE(krs::test::finishesWithin(
            std::chrono::seconds(5), [&] { manager.loadPreset(file, nullptr); }, release))
            << "the load waited";
        EXPECT_EQ(stateBlock(*processor), before);
    }
    ::unlink(fifo.c_str());
}
#endif

// The first processor is destroyed before the second is built, so the preset file is the only
// thing that can carry the values across.
TEST_F(PresetManagerTest, APresetSavedByOneProcessorLoadsInAnother)
{
    const auto file = presetFolder().getChildFile("Shared.rcp");
    juce::MemoryBlock saved;
    {
        auto first = makeProcessor();
        setParameterInTree(*first, "predrive", 0.75f);
        setParameterInTree(*first, "postgain", -4.5f);
        setParameterInTree(*first, "mix", 60.0f);
        setParameterInTree(*first, "drivetype", 2.0f);
        setParameterInTree(*first, "poweR power", 0.0f);
        first->getPresetManager().savePreset(nullptr, file);
        // Taken after the save, so the name and the cleared flag are part of what the second
        // processor has to reproduce.
        saved = stateBlock(*first);
    }

    auto second = makeProcessor();
    second->getPresetManager().loadPreset(file, nullptr);
    // Compares all bytes, the preset properties included; the checks below then confirm that the
    // values also reached the second processor's parameters.
    EXPECT_EQ(stateBlock(*second), saved);
    EXPECT_FLOAT_EQ(parameterValue(*second, "predrive"), 0.75f);
    EXPECT_FLOAT_EQ(parameterValue(*second, "postgain"), -4.5f);
    EXPECT_FLOAT_EQ(parameterValue(*second, "mix"), 60.0f);
    EXPECT_FLOAT_EQ(parameterValue(*second, "drivetype"), 2.0f);
    EXPECT_FLOAT_EQ(parameterValue(*second, "poweR power"), 0.0f);
    EXPECT_EQ(currentPresetName(*second), "Shared");
}
} // namespace
