// The editor made directly on a processor: its size from the stored scale, the layout in design
// units and what opening it does to a model that plays.

#include "EditorSettingsSandbox.h"
#include "EmbeddedAssets.h"
#include "MaravelAudioProcessor.h"
#include "MaravelAudioProcessorEditor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>

namespace
{
using Editor = pellisor::MaravelAudioProcessorEditor;

// Fixture members are made afresh for each test and destroyed in reverse order of declaration, so
// the order of the two fields below matters.
class EditorTest : public testing::Test
{
protected:
    std::unique_ptr<Editor> open() { return std::make_unique<Editor>(processor); }

    // The processor is told while the editor still exists, because JUCE compares the pointer with
    // its active editor and clears that entry on a match. Resetting first would pass a null
    // pointer instead.
    void close(std::unique_ptr<Editor>& editor)
    {
        processor.editorBeingDeleted(editor.get());
        editor.reset();
    }

    // Declared before the processor, so it is set up before the processor's constructor runs and
    // torn down after its destructor.
    krs::test::EditorSettingsSandbox settings;
    MaravelAudioProcessor processor;
};

TEST_F(EditorTest, TheProcessorCreatesThisEditor)
{
    // createEditorIfNeeded records the editor as the processor's active one and hands ownership to
    // the caller, hence the unique_ptr and the editorBeingDeleted call before it goes out of
    // scope.
    std::unique_ptr<juce::AudioProcessorEditor> editor(processor.createEditorIfNeeded());
    EXPECT_NE(dynamic_cast<Editor*>(editor.get()), nullptr);
    processor.editorBeingDeleted(editor.get());
}

TEST_F(EditorTest, FirstOpeningIsHalfSizeAndEveryChildSitsAtItsDesignBoundsAtFullSize)
{
    auto editor = open();
    EXPECT_EQ(editor->getWidth(), 1021);
    EXPECT_EQ(editor->getHeight(), 400);

    // At full size one design unit is one pixel, so the bounds below compare without any scaling
    // or rounding.
    editor->setSize(2043, 800);
    // Keyed by component name, each value being x, y, width and height.
    const std::map<juce::String, juce::Rectangle<int>> designBounds{
        {"PreDrive", {320, 239, 330, 287}},
        {"DriveType", {1483, 259, 274, 278}},
        {"PostGain", {1432, 649, 90, 87}},
        {"Mix", {1633, 649, 90, 87}},
        {"Save Button", {1417, 36, 60, 120}},
        {"Delete Button", {1488, 36, 60, 120}},
        {"Previous Preset Button", {1261, 38, 60, 120}},
        {"Next Preset Button", {1308, 38, 60, 120}}};
    int found = 0;
    for (auto* child : editor->getChildren())
    {
        const auto entry = designBounds.find(child->getName());
        if (entry == designBounds.end())
            continue;
        ++found;
        EXPECT_EQ(child->getBoundsInParent(), entry->second) << child->getName();
    }
    // Children with other names are skipped above, so without this count a renamed or missing
    // control would pass unnoticed.
    EXPECT_EQ(found, static_cast<int>(designBounds.size()));

    // Where the two preset arrows overlap, the later one is on top.
    editor->setVisible(true);
    // The arrows span x 1261 to 1320 and 1308 to 1367, so x = 1314 lies in both. getComponentAt
    // finds nothing in an invisible component, which is why the editor is made visible first.
    const auto* hit = editor->getComponentAt(juce::Point<int>(1314, 100));
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->getName(), "Next Preset Button");
    close(editor);
}

// The background is the picture stretched over the window, at every size the window takes.
TEST_F(EditorTest, PaintsThePictureStretchedOverTheWindow)
{
    auto editor = open();
    const auto picture = juce::ImageCache::getFromMemory(EmbeddedAssets::back_krs1_2043x662_png,
                                                         EmbeddedAssets::back_krs1_2043x662_pngSize);
    ASSERT_FALSE(picture.isNull());
    for (const int width : {1021, 1500, 2043, 510})
    {
        // Integer division rounds the height down: width 1021 asks for 816800 / 2043 = 399, one
        // less than the 400 of the first opening. The images below therefore take their size from
        // the editor.
        editor->setSize(width, width * 800 / 2043);
        juce::Image painted(juce::Image::RGB, editor->getWidth(), editor->getHeight(), true);
        {
            juce::Graphics g(painted);
            // Draws the editor with its children straight into the image, so no window on screen
            // is needed.
            editor->paintEntireComponent(g, false);
        }
        juce::Image expected(juce::Image::RGB, editor->getWidth(), editor->getHeight(), true);
        {
            juce::Graphics g(expected);
            g.drawImage(picture, 0, 0, editor->getWidth(), editor->getHeight(), 0, 0, 2043, 800, false);
        }
        // The top-left corner holds no child.
        const auto corner = juce::Rectangle<int>(0, 0, 300, 230) * (static_cast<float>(width) / 2043.0f);
        // Mismatches are summed and checked once per width, which gives one message instead of one
        // per pixel. The leftmost control in the layout test starts at (320, 239), outside the 300
        // by 230 corner.
        int different = 0;
        for (int y = corner.getY(); y < corner.getBottom(); ++y)
            for (int x = corner.getX(); x < corner.getRight(); ++x)
                different += painted.getPixelAt(x, y) != expected.getPixelAt(x, y) ? 1 : 0;
        EXPECT_EQ(different, 0) << "at width " << width;
    }
    close(editor);
}

TEST(EditorSize, StoredScaleIsBroughtWithinTheLimits)
{
    struct Case
    {
        double ratio;
        int width, height;
    };
    // The expected sizes are 2043 by 800 times the ratio, with fractions dropped: 0.5 gives
    // 1021.5, so 1021, and 0.7342143 gives 1499.9998 by 587.37, so 1499 by 587. Zero, negative and
    // NaN ratios fall back to one half; 7.0 is cut to 1.0, and 0.1 is raised to 0.25, which gives
    // 510 by 200.
    for (const auto& c : {Case{0.5, 1021, 400}, Case{1.0, 2043, 800}, Case{0.0, 1021, 400},
                          Case{-3.0, 1021, 400}, Case{std::numeric_limits<double>::quiet_NaN(), 1021, 400},
                          Case{7.0, 2043, 800}, Case{0.1, 510, 200}, Case{0.7342143, 1499, 587}})
    {
        const auto bounds = Editor::initialBoundsForRatio(c.ratio);
        EXPECT_EQ(bounds.getWidth(), c.width) << c.ratio;
        EXPECT_EQ(bounds.getHeight(), c.height) << c.ratio;
    }
}

TEST_F(EditorTest, AStoredScaleThatIsNotANumberOpensAtTheDefaultSize)
{
    {
        // The inner scope ends this object before the editor opens, so the text is on disk by then
        // and no second writer of the file remains.
        juce::PropertiesFile file(settings.commonFile, krs::test::EditorSettingsSandbox::options(true));
        file.setValue("sizeRatio", "wide");
        ASSERT_TRUE(file.save());
    }
    auto editor = open();
    EXPECT_EQ(editor->getWidth(), 1021);
    EXPECT_EQ(editor->getHeight(), 400);
    close(editor);
}

// Where the settings files must be, from the system's own description of its folders rather than
// from JUCE's rule: on Windows the all-users and the roaming application-data folders, on Linux /var
// and HOME.
juce::File expectedSettingsFile(bool commonToAllUsers)
{
#ifdef _WIN32
    const auto folder =
        juce::SystemStats::getEnvironmentVariable(commonToAllUsers ? "ProgramData" : "APPDATA", {});
    // An unset variable gives the empty file, which the caller's ASSERT_NE turns into a failure.
    if (folder.isEmpty())
        return {};
    return juce::File(folder).getChildFile("KRS6X").getChildFile("KRS6X.settings");
#else
    return juce::File(commonToAllUsers ? "/var" : juce::SystemStats::getEnvironmentVariable("HOME", {}))
        .getChildFile(".KRS6X")
        .getChildFile("KRS6X.settings");
#endif
}

double ratioIn(const juce::File& file)
{
    // -1.0 stands for a missing file, a folder in its place or an absent key; it cannot be
    // confused with the ratios this test stores.
    if (!file.existsAsFile())
        return -1.0;
    juce::PropertiesFile settings(file, krs::test::EditorSettingsSandbox::options(true));
    return settings.getDoubleValue("sizeRatio", -1.0);
}

// The scale goes into the all-users file; when that cannot be saved (here a folder stands where it
// belongs), into the user's own file, which is then also where the next opening reads it from.
TEST_F(EditorTest, TheScaleIsKeptForAllUsersOrElseForTheUser)
{
    const auto commonFile = expectedSettingsFile(true);
    const auto userFile = expectedSettingsFile(false);
    ASSERT_NE(commonFile, juce::File());
    ASSERT_NE(userFile, juce::File());
    // The loop below deletes and rewrites these paths, so the test stops here unless the sandbox
    // names the same two.
    ASSERT_EQ(settings.commonFile, commonFile);
    ASSERT_EQ(settings.userFile, userFile);

    for (const bool commonWritable : {true, false})
    {
        SCOPED_TRACE(commonWritable ? "all-users file writable" : "all-users file blocked");
        // Recursive, since this path may hold a file or a folder. It also clears what the previous
        // pass left.
        commonFile.deleteRecursively();
        userFile.deleteFile();
        if (!commonWritable)
        {
            ASSERT_TRUE(commonFile.createDirectory());
        }
        const auto& readFrom = commonWritable ? commonFile : userFile;
        const auto& other = commonWritable ? userFile : commonFile;
        // A ratio only in the file that must be read, and another one in the file that must not.
        {
            juce::PropertiesFile file(readFrom, krs::test::EditorSettingsSandbox::options(commonWritable));
            file.setValue("sizeRatio", 0.7342143);
            ASSERT_TRUE(file.save());
        }
        if (commonWritable)
        {
            // The decoy ratio 0.25 would open at 510 by 200 and no ratio at 1021 by 400, so the
            // size 1499 by 587 shows which file was read. The blocked pass has no decoy, as a
            // folder stands at that path.
            juce::PropertiesFile file(other, krs::test::EditorSettingsSandbox::options(false));
            file.setValue("sizeRatio", 0.25);
            ASSERT_TRUE(file.save());
        }

        auto editor = open();
        EXPECT_EQ(editor->getWidth(), 1499);
        EXPECT_EQ(editor->getHeight(), 587);
        editor->setSize(2043, 800);
        close(editor);

        // Checked after closing: the full-size window must have been stored as 1.0 in the file it
        // was read from, and the other file must be as it was.
        EXPECT_EQ(ratioIn(readFrom), 1.0);
        EXPECT_EQ(ratioIn(other), commonWritable ? 0.25 : -1.0);
        if (!commonWritable)
        {
            EXPECT_TRUE(commonFile.isDirectory());
        }
    }
    // The last pass leaves a folder here, which would block the all-users file for whatever runs
    // next.
    commonFile.deleteRecursively();
}

// Opening the window must not restart a model that already plays: the output of the next blocks is
// the same as without it.
TEST_F(EditorTest, OpeningLeavesAPlayingModelAlone)
{
    // Renders 12 blocks of 256 samples, 3072 per channel. The sine's phase runs on across blocks,
    // and the second channel is 40 samples ahead, so swapped or merged channels would show.
    auto render = [](MaravelAudioProcessor& target, bool openEditor)
    {
        target.setRateAndBufferSizeDetails(48000.0, 256);
        target.prepareToPlay(48000.0, 256);
        juce::AudioBuffer<float> buffer(2, 256);
        juce::MidiBuffer midi;
        juce::AudioBuffer<float> output(2, 256 * 12);
        for (int block = 0; block < 12; ++block)
        {
            // Refilled for each block because processBlock overwrites its input with the output.
            for (int channel = 0; channel < 2; ++channel)
                for (int i = 0; i < 256; ++i)
                    buffer.setSample(
                        channel, i,
                        0.3f * std::sin(0.02f * static_cast<float>(block * 256 + i + 40 * channel)));
            // Opening before block 6 puts samples 0 to 1535 ahead of the editor and the rest after
            // it, when the model already has a history to lose.
            if (openEditor && block == 6)
            {
                auto editor = std::make_unique<Editor>(target);
                target.editorBeingDeleted(editor.get());
            }
            target.processBlock(buffer, midi);
            for (int channel = 0; channel < 2; ++channel)
                output.copyFrom(channel, block * 256, buffer, channel, 0, 256);
        }
        return output;
    };

    auto* driveType = processor.getValueTreeState().getParameter("drivetype");
    // Hosts set parameters in the range 0 to 1, so the plain value 3 is converted first. It is set
    // before prepareToPlay in both renders.
    driveType->setValueNotifyingHost(driveType->convertTo0to1(3.0f));
    const auto withEditor = render(processor, true);

    // A second processor, because the first one has already processed audio and would not start
    // from the same state.
    MaravelAudioProcessor reference;
    auto* referenceDriveType = reference.getValueTreeState().getParameter("drivetype");
    referenceDriveType->setValueNotifyingHost(referenceDriveType->convertTo0to1(3.0f));
    const auto without = render(reference, false);

    // Exact equality is intended, as both renders do the same arithmetic. ASSERT stops at the
    // first difference rather than reporting thousands.
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < without.getNumSamples(); ++i)
            ASSERT_EQ(withEditor.getSample(channel, i), without.getSample(channel, i))
                << "channel " << channel << ", sample " << i;
}
} // namespace
