// The preset selector's actions that open the manager's dialogs, answered from a timer under a virtual
// X display (JUCE's own file chooser; zenity and kdialog are kept out of reach): saving from the box,
// and the editor closing while a dialog is up.

#include "FileDialogDriver.h"
#include "PresetBoxTestSupport.h"
#include "XErrorTolerance.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

using namespace krs::test;

namespace
{
// Gives each test a fresh processor and a box over that processor's preset manager. Opening a
// dialog blocks the calling code, so a test must create its DialogDriver with all answers before
// it triggers the dialog.
class PresetBoxDialogTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // JUCE on Linux looks for the external dialog programs through PATH. With none found it
        // shows its own chooser, a component inside this process that the driver can operate. The
        // change lasts for the rest of the process.
        setenv("PATH", "/nonexistent/no-dialog-programs", 1);
        tolerateXErrors();
    }

    void SetUp() override
    {
        // A failed ASSERT in SetUp skips the test body, so no test waits for a dialog that nobody
        // can answer.
        ASSERT_FALSE(juce::FileChooser::isPlatformDialogAvailable());
        ASSERT_NE(juce::Desktop::getInstance().getDisplays().getPrimaryDisplay(), nullptr)
            << "these tests need an X display: run them under xvfb-run (ctest does)";
        // The folder is emptied before the processor is made, because Default.rcp has to be there
        // afterwards.
        emptyDocumentsFolder();
        processor = makeProcessor();
        box = std::make_unique<PresetBox>(processor->getPresetManager());
    }

    void TearDown() override
    {
        // Delivers pending messages while box and processor still exist. A dialog left open would
        // disturb the next test, so it is reported here. The box uses the processor's manager and
        // therefore goes first; it may already be null after closeTheBox.
        runMessageLoop(50);
        EXPECT_EQ(juce::Component::getNumCurrentlyModalComponents(), 0);
        box.reset();
        processor.reset();
    }

    // A step that closes the editor, and with it the box, while the dialog is up.
    Step closeTheBox()
    {
        return [this](juce::Component&)
        {
            box.reset();
            return true;
        };
    }

    std::unique_ptr<MaravelAudioProcessor> processor;
    std::unique_ptr<PresetBox> box;
};

TEST_F(PresetBoxDialogTest, ASavedPresetIsListedShownAndLoadedOnce)
{
    // Starts from a changed state, so the save has to store 40 and also remove the marker.
    setParameter(*processor, "mix", 40.0f);
    ASSERT_TRUE(runMessageLoopUntil([&] { return box->getText() == "Default*"; }));

    DialogDriver driver({typeFileName("My Sound"), press("Save")});
    box->saveNewPreset();
    EXPECT_TRUE(driver.tookAllSteps());

    const auto file = presetFolder().getChildFile("My Sound.rcp");
    ASSERT_TRUE(file.existsAsFile());
    // Ids start at 1 in menu order, so the new preset has id 2 at index 1.
    EXPECT_EQ(describeMenu(*box->getRootMenu()), "Default#1 My Sound#2");
    EXPECT_EQ(box->getText(), "My Sound");
    EXPECT_EQ(box->getSelectedId(), 2);

    // The pending notification loads the file just saved: the same values, no marker.
    const auto beforeLoad = processor->getValueTreeState().state;
    // Comparing value trees compares identity, not content. A load puts a new tree in place, so
    // inequality means the file was loaded even though its values are the same.
    ASSERT_TRUE(runMessageLoopUntil([&] { return processor->getValueTreeState().state != beforeLoad; }));
    // Keeps the loop running a little longer, so that a marker set late by the load itself would
    // show.
    runMessageLoop(100);
    EXPECT_EQ(box->getText(), "My Sound");
    EXPECT_EQ(currentPresetName(*processor), "My Sound");
    EXPECT_FALSE(static_cast<bool>(presetModifiedFlag(*processor)));
    EXPECT_FLOAT_EQ(parameterValue(*processor, "mix"), 40.0f);
}

TEST_F(PresetBoxDialogTest, ACancelledSaveShowsNoPresetSelected)
{
    DialogDriver driver({press("Cancel")});
    box->saveNewPreset();
    runMessageLoop(50);

    EXPECT_TRUE(driver.tookAllSteps());
    EXPECT_EQ(folderEntries(presetFolder()), juce::StringArray("Default.rcp"));
    EXPECT_EQ(box->getText(), "");
    EXPECT_EQ(box->getSelectedItemIndex(), -1);
    EXPECT_EQ(currentPresetName(*processor), "");

    // With nothing selected, the first change shows the marker alone.
    setParameter(*processor, "mix", 40.0f);
    EXPECT_TRUE(runMessageLoopUntil([&] { return box->getText() == "*"; }));
}

TEST_F(PresetBoxDialogTest, TheEditorClosingWhileTheSaveDialogIsUpStillSavesAndTouchesNoBox)
{
    // The first step destroys the box while its own saveNewPreset is still running beneath the
    // dialog, so nothing after the dialog may use a member of the box.
    DialogDriver driver({closeTheBox(), typeFileName("Kept"), press("Save")});
    box->saveNewPreset();

    EXPECT_TRUE(driver.tookAllSteps());
    EXPECT_EQ(box, nullptr);
    const auto file = presetFolder().getChildFile("Kept.rcp");
    ASSERT_TRUE(file.existsAsFile());
    // The file must hold exactly the bytes of the processor's state, so the save was completed
    // without the box.
    EXPECT_EQ(fileContents(file), stateBlock(*processor));
}

TEST_F(PresetBoxDialogTest, ChoosingAPresetDeletedBehindTheBoxAsksForAnother)
{
    struct Case
    {
        const char* name;
        bool closeTheEditor;
        bool chooseDefault;
    };
    for (const auto& c : {Case{"cancelled", false, false}, Case{"another chosen", false, true},
                          Case{"editor closed, another chosen", true, true}})
    {
        SCOPED_TRACE(c.name);
        // Builds a new box if an earlier case closed it, so the order of the cases is free.
        if (box == nullptr)
            box = std::make_unique<PresetBox>(processor->getPresetManager());
        // Differs from the 100 that Default holds, so the mix value shows later whether Default
        // was loaded.
        setParameter(*processor, "mix", 25.0f);
        const auto gone = savePresetFile(*processor, "Gone.rcp");
        box->refresh();
        // Lets the load started by the rescan finish before the tree is remembered below;
        // otherwise that load would look like one made by the dialog.
        runMessageLoop(50);
        ASSERT_EQ(box->getText(), "Gone");
        ASSERT_TRUE(gone.deleteFile());
        const auto before = processor->getValueTreeState().state;

        std::vector<Step> steps{expectFileChooser("Choose preset...", presetFolder(), {"Default.rcp"})};
        if (c.closeTheEditor)
            steps.push_back(closeTheBox());
        if (c.chooseDefault)
        {
            steps.push_back(typeFileName("Default.rcp"));
            steps.push_back(press("Open"));
        }
        else
        {
            steps.push_back(press("Cancel"));
        }
        DialogDriver driver(steps);
        box->setSelectedItemIndex(0, juce::dontSendNotification);  // Default
        // A combo box sends nothing when the selected item is chosen again, so the selection moves
        // to Default silently first. The notification then arrives from the message loop, and the
        // dialog opens there.
        box->setSelectedItemIndex(1, juce::sendNotificationAsync); // Gone again
        ASSERT_TRUE(runMessageLoopUntil([&] { return driver.tookAllSteps(); }, 20000));
        runMessageLoop(50);

        if (c.chooseDefault)
        {
            EXPECT_EQ(currentPresetName(*processor), "Default");
            EXPECT_FLOAT_EQ(parameterValue(*processor, "mix"), 100.0f);
        }
        else
        {
            EXPECT_TRUE(processor->getValueTreeState().state == before) << "nothing loaded";
        }
        // With the editor closed the chosen preset is loaded all the same, and no new box appears.
        EXPECT_EQ(box == nullptr, c.closeTheEditor);
    }
}
} // namespace
