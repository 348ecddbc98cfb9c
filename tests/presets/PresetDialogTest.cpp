// The save and open dialogs, answered from a timer while they run modally: the steps a person would
// take (read the dialog, type a name, press a button), on JUCE's own file chooser under a virtual
// X display. The dialog programs that JUCE would otherwise start (zenity, kdialog) are kept out of
// reach, so the test drives the same dialog on every machine.

#include "FileDialogDriver.h"
#include "PresetTestSupport.h"
#include "XErrorTolerance.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

using namespace krs::test;

namespace
{
class PresetDialogTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // JUCE looks for zenity and kdialog with `which` on the PATH; with none found it shows its own
        // dialog. That decision is made once per process, so it is made here, before any dialog.
        setenv("PATH", "/nonexistent/no-dialog-programs", 1);
        tolerateXErrors();
    }

    void SetUp() override
    {
        ASSERT_FALSE(juce::FileChooser::isPlatformDialogAvailable());
        ASSERT_NE(juce::Desktop::getInstance().getDisplays().getPrimaryDisplay(), nullptr)
            << "these tests need an X display: run them under xvfb-run (ctest does)";
        emptyDocumentsFolder();
        processor = makeProcessor();
        // A file that the dialogs must not offer, and a state that differs from the defaults.
        ASSERT_TRUE(presetFolder().getChildFile("notes.txt").replaceWithText("not a preset"));
        setParameterInTree(*processor, "predrive", 1.5f);
        processor->getValueTreeState().state.setProperty("Current_Selected_Preset", "Before", nullptr);
        processor->getValueTreeState().state.setProperty("Preset_Has_Been_Modified", true, nullptr);
    }

    void TearDown() override
    {
        // Let the dialogs' windows go before the next test opens new ones.
        juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
        EXPECT_EQ(juce::Component::getNumCurrentlyModalComponents(), 0);
        processor.reset();
    }

    ProcessorPresetManager& manager() { return processor->getPresetManager(); }

    std::unique_ptr<MaravelAudioProcessor> processor;
};

TEST_F(PresetDialogTest, ACancelledSaveWritesNothingAndClearsTheName)
{
    struct Case
    {
        const char* name;
        juce::StringArray existingPresets;
        const char* offeredName;
    };
    const std::vector<Case> cases{
        // JUCE puts the number in brackets straight after the name.
        {"no preset named New Preset yet", {"Default.rcp"}, "New Preset.rcp"},
        {"New Preset taken", {"Default.rcp", "New Preset.rcp"}, "New Preset(2).rcp"},
        {"New Preset and New Preset(2) taken",
         {"Default.rcp", "New Preset(2).rcp", "New Preset.rcp"},
         "New Preset(3).rcp"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        for (const auto& preset : c.existingPresets)
        {
            if (!presetFolder().getChildFile(preset).existsAsFile())
            {
                ASSERT_TRUE(presetFolder().getChildFile(preset).replaceWithText("a preset"));
            }
        }
        const auto entriesBefore = folderEntries(presetFolder());

        DialogDriver driver({expectFileChooser("Choose output file location...", presetFolder(),
                                               c.existingPresets, c.offeredName),
                             press("Cancel")});
        manager().savePreset(nullptr, {});

        EXPECT_TRUE(driver.tookAllSteps());
        EXPECT_EQ(folderEntries(presetFolder()), entriesBefore);
        EXPECT_EQ(currentPresetName(*processor), "");
        EXPECT_TRUE(presetModifiedFlag(*processor).isBool());
        EXPECT_FALSE(static_cast<bool>(presetModifiedFlag(*processor)));
    }
}

TEST_F(PresetDialogTest, ASaveToAChosenFileWritesTheStateBlock)
{
    PropertyChangeRecorder selector;
    processor->getValueTreeState().state.addListener(&selector);

    DialogDriver driver({typeFileName("My Sound.rcp"), press("Save")});
    manager().savePreset(&selector, {});
    processor->getValueTreeState().state.removeListener(&selector);

    EXPECT_TRUE(driver.tookAllSteps());
    const auto file = presetFolder().getChildFile("My Sound.rcp");
    ASSERT_TRUE(file.existsAsFile());
    EXPECT_EQ(fileContents(file), stateBlock(*processor));
    EXPECT_EQ(currentPresetName(*processor), "My Sound");
    EXPECT_FALSE(static_cast<bool>(presetModifiedFlag(*processor)));
    EXPECT_TRUE(selector.changes.isEmpty()) << "the excluded listener hears nothing of the save";
}

TEST_F(PresetDialogTest, ReplacingAPresetAsksFirst)
{
    struct Case
    {
        const char* answer;
        bool replaced;
    };
    for (const auto& c : {Case{"Overwrite", true}, Case{"Cancel", false}})
    {
        SCOPED_TRACE(c.answer);
        const auto existing = presetFolder().getChildFile("Old.rcp");
        const juce::MemoryBlock oldContents(3000, true);
        ASSERT_TRUE(existing.replaceWithData(oldContents.getData(), oldContents.getSize()));

        std::vector<Step> steps{typeFileName("Old.rcp"), press("Save"), answerOverwriteQuestion(c.answer)};
        if (!c.replaced)
            steps.push_back(press("Cancel")); // back in the dialog: give up
        DialogDriver driver(steps);
        manager().savePreset(nullptr, {});

        EXPECT_TRUE(driver.tookAllSteps());
        if (c.replaced)
        {
            EXPECT_EQ(fileContents(existing), stateBlock(*processor)) << "exactly one block";
            EXPECT_EQ(currentPresetName(*processor), "Old");
        }
        else
        {
            EXPECT_EQ(fileContents(existing), oldContents);
            EXPECT_EQ(currentPresetName(*processor), "");
        }
        EXPECT_EQ(folderEntries(presetFolder()), juce::StringArray("Default.rcp", "notes.txt", "Old.rcp"));
    }
}

TEST_F(PresetDialogTest, LoadingAFileThatIsGoneAsksForAnother)
{
    // A preset to choose in the dialog, saved from a state that differs from the present one.
    const auto saved = presetFolder().getChildFile("Saved.rcp");
    setParameterInTree(*processor, "mix", 30.0f);
    manager().savePreset(nullptr, saved);
    const auto savedState = stateBlock(*processor);
    setParameterInTree(*processor, "mix", 70.0f);
    processor->getValueTreeState().state.setProperty("Current_Selected_Preset", "Before", nullptr);

    const auto gone = presetFolder().getChildFile("Gone.rcp");
    const juce::StringArray offered("Default.rcp", "Saved.rcp");

    struct Case
    {
        const char* name;
        juce::File file;
        bool choose;
    };
    const std::vector<Case> cases{
        {"a listed file deleted since, dialog cancelled", gone, false},
        {"no file at all, dialog cancelled", juce::File(), false},
        {"a listed file deleted since, another one chosen", gone, true},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto before = stateBlock(*processor);
        std::vector<Step> steps{expectFileChooser("Choose preset...", presetFolder(), offered)};
        if (c.choose)
        {
            steps.push_back(typeFileName("Saved.rcp"));
            steps.push_back(press("Open"));
        }
        else
        {
            steps.push_back(press("Cancel"));
        }

        DialogDriver driver(steps);
        manager().loadPreset(c.file, nullptr);

        EXPECT_TRUE(driver.tookAllSteps());
        if (c.choose)
        {
            EXPECT_EQ(stateBlock(*processor), savedState);
            EXPECT_EQ(currentPresetName(*processor), "Saved");
            EXPECT_FLOAT_EQ(parameterValue(*processor, "mix"), 30.0f);
        }
        else
        {
            EXPECT_EQ(stateBlock(*processor), before);
        }
    }
}

// JUCE's Linux dialogs keep a name as typed: without the extension the preset would never be listed.
TEST_F(PresetDialogTest, ANameTypedWithoutTheExtensionIsSavedWithIt)
{
    struct Case
    {
        const char* typed;
        const char* saved;
    };
    for (const auto& c : {Case{"My Sound", "My Sound.rcp"}, Case{"My.Sound", "My.Sound.rcp"},
                          Case{"Loud.RCP", "Loud.RCP"}, Case{"Quiet.rcp", "Quiet.rcp"}})
    {
        SCOPED_TRACE(c.typed);
        DialogDriver driver({typeFileName(c.typed), press("Save")});
        manager().savePreset(nullptr, {});

        EXPECT_TRUE(driver.tookAllSteps());
        const auto file = presetFolder().getChildFile(c.saved);
        ASSERT_TRUE(file.existsAsFile());
        EXPECT_EQ(fileContents(file), stateBlock(*processor));
        EXPECT_EQ(currentPresetName(*processor), file.getFileNameWithoutExtension());
        juce::StringArray expected("Default.rcp", "notes.txt", c.saved);
        expected.sort(true);
        EXPECT_EQ(folderEntries(presetFolder()), expected) << "nothing under the name as typed";
        ASSERT_TRUE(file.deleteFile());
    }
}

// The dialog asked about the name as typed; the name with the extension may be another preset.
TEST_F(PresetDialogTest, ANameThatBecomesAnExistingPresetAsksBeforeReplacingIt)
{
    struct Case
    {
        const char* answer;
        bool replaced;
    };
    for (const auto& c : {Case{"Overwrite", true}, Case{"Cancel", false}})
    {
        SCOPED_TRACE(c.answer);
        const auto existing = presetFolder().getChildFile("Old.rcp");
        const juce::MemoryBlock oldContents(3000, true);
        ASSERT_TRUE(existing.replaceWithData(oldContents.getData(), oldContents.getSize()));

        DialogDriver driver({typeFileName("Old"), press("Save"), answerOverwriteQuestion(c.answer)});
        manager().savePreset(nullptr, {});

        EXPECT_TRUE(driver.tookAllSteps());
        if (c.replaced)
        {
            EXPECT_EQ(fileContents(existing), stateBlock(*processor));
            EXPECT_EQ(currentPresetName(*processor), "Old");
        }
        else
        {
            EXPECT_EQ(fileContents(existing), oldContents);
            EXPECT_EQ(currentPresetName(*processor), "") << "as a cancelled dialog";
        }
        EXPECT_EQ(folderEntries(presetFolder()), juce::StringArray("Default.rcp", "notes.txt", "Old.rcp"));
    }
}
} // namespace
