#include "ProcessorPresetManager.h"

#include "AtomicFileReplacement.h"
#include "MaravelAudioProcessor.h"
#include "PresetBox.h"
#include "RegularFileReading.h"

#include <vector>

namespace
{
// An existing preset of that name stays as it was until the new one is complete, so a save that
// fails (a full disk, a folder that cannot be written) never loses it.
bool replaceFileContents(const juce::File& target, const juce::MemoryBlock& block)
{
    return atomic_file::replace(target.getFullPathName().toStdString(), block.getData(), block.getSize());
}

// Windows forbids these in file names, and reads ':' as the start of a stream of another file.
// Elsewhere every character but the separator is allowed.
juce::juce_wchar characterTheFileSystemForbids(const juce::String& fileName)
{
#if JUCE_WINDOWS
    for (const auto c : fileName)
        if (c < 32 || juce::String("<>:\"/\\|?*").containsChar(c))
            return c;
#else
    juce::ignoreUnused(fileName);
#endif
    return 0;
}

juce::String describeCharacter(juce::juce_wchar c)
{
    return c < 32 ? "the control character " + juce::String(static_cast<int>(c))
                  : "\"" + juce::String::charToString(c) + "\"";
}
} // namespace

ProcessorPresetManager::ProcessorPresetManager(MaravelAudioProcessor& owningProcessor,
                                               juce::AudioProcessorValueTreeState& stateOfProcessor,
                                               juce::File folder, juce::String extension)
    : processor(owningProcessor), valueTreeState(stateOfProcessor),
      presetModifiedId("Preset_Has_Been_Modified"), currentPresetId("Current_Selected_Preset"),
      presetFolder(std::move(folder)), fileExtension(std::move(extension))
{
    // A folder that cannot be made is not an error: saves into it write nothing, and the selector
    // finds no presets.
    if (!presetFolder.exists())
        (void)presetFolder.createDirectory();

    {
        const juce::ScopedLock lock(processor.getStateLock());
        valueTreeState.state.setProperty(currentPresetId, "Default", nullptr);
        valueTreeState.state.setProperty(presetModifiedId, false, nullptr);
    }

    createDefaultPresetIfMissing();
}

void ProcessorPresetManager::createDefaultPresetIfMissing()
{
    if (presetFolder == juce::File())
        return; // no documents folder to keep presets in
    const auto defaultPreset = presetFolder.getChildFile("Default" + fileExtension);
    if (!defaultPreset.existsAsFile())
        savePreset(nullptr, defaultPreset);
}

juce::Result ProcessorPresetManager::savePreset(juce::ValueTree::Listener* listenerToExclude, juce::File file)
{
    if (file.getFullPathName().isEmpty())
    {
        juce::FileChooser chooser("Choose output file location...",
                                  presetFolder.getNonexistentChildFile("New Preset", fileExtension, true),
                                  "*" + fileExtension, true, false, nullptr);
        if (chooser.browseForFileToSave(true))
            file = withPresetExtension(chooser.getResult());
    }

    // Refused before anything changes: the file system would refuse the file, or make another one.
    if (const auto forbidden = characterTheFileSystemForbids(file.getFileName()); forbidden != 0)
        return juce::Result::fail("The preset name \"" + file.getFileNameWithoutExtension() + "\" holds " +
                                  describeCharacter(forbidden) + ", which file names cannot hold here.");

    juce::MemoryBlock block;
    juce::var previousName, previousModified;
    {
        const juce::ScopedLock lock(processor.getStateLock());

        // Parameter values set a moment ago (by the host or the editor) reach the tree when the value-tree
        // state stores them, which getStateInformation makes it do. Stored before the flag is cleared, they
        // can no longer make the selector mark the state as modified in the middle of the save, so every
        // saved preset holds "Preset_Has_Been_Modified" false.
        (void)valueTreeState.copyState();

        const auto name = file.getFileNameWithoutExtension();
        auto& state = valueTreeState.state;
        previousName = state.getProperty(currentPresetId);
        previousModified = state.getProperty(presetModifiedId);
        if (listenerToExclude != nullptr)
        {
            state.setPropertyExcludingListener(listenerToExclude, currentPresetId, name, nullptr);
            state.setPropertyExcludingListener(listenerToExclude, presetModifiedId, false, nullptr);
        }
        else
        {
            state.setProperty(currentPresetId, name, nullptr);
            state.setProperty(presetModifiedId, false, nullptr);
        }
        processor.getStateInformation(block);
    }

    // A file that could not be written (a name too long for the file system, a full disk, a folder
    // in the way) is no saved preset: the state goes back to the preset it named before, and every
    // listener is told, the excluded one included, since it believes the save happened.
    if (file.getFullPathName().isEmpty())
        return juce::Result::fail("No file was chosen.");
    if (replaceFileContents(file, block))
        return juce::Result::ok();

    {
        const juce::ScopedLock lock(processor.getStateLock());
        valueTreeState.state.setProperty(currentPresetId, previousName, nullptr);
        valueTreeState.state.setProperty(presetModifiedId, previousModified, nullptr);
    }
    return juce::Result::fail("The preset could not be written to " + file.getFullPathName() + ".");
}

juce::File ProcessorPresetManager::withPresetExtension(const juce::File& chosen) const
{
    // JUCE's Linux dialogs keep the name as typed; a file without the extension would never be listed.
    if (chosen.getFullPathName().isEmpty() || chosen.hasFileExtension(fileExtension))
        return chosen;

    const auto file = chosen.getSiblingFile(chosen.getFileName() + fileExtension);

    // The dialog asked about the name as typed, not about this one.
    if (file.exists() &&
        !juce::AlertWindow::showOkCancelBox(juce::MessageBoxIconType::WarningIcon, "File already exists",
                                            "There's already a file called: " + file.getFullPathName() +
                                                "\n\nAre you sure you want to overwrite it?",
                                            "Overwrite", "Cancel", nullptr, nullptr))
        return {};

    return file;
}

void ProcessorPresetManager::loadPreset(juce::File file, PresetBox* box)
{
    // The editor may close, and the box go, while the open dialog is up.
    const juce::Component::SafePointer<PresetBox> boxToBind(box);

    if (!file.exists())
    {
        juce::FileChooser chooser("Choose preset...", presetFolder, "*" + fileExtension, true, false,
                                  nullptr);
        if (chooser.browseForFileToOpen(nullptr))
            file = chooser.getResult();
    }

    // Only a regular file is a preset: a folder, a FIFO (which would block the message thread until
    // a writer appears) or a device named like one is not read, and nothing else happens.
    std::vector<char> bytes;
    const auto result = regular_file::read(file.getFullPathName().toStdString(), maxPresetFileBytes, bytes);
    if (result == regular_file::ReadResult::unreadable)
        return;

    const juce::ScopedLock lock(processor.getStateLock());
    if (result == regular_file::ReadResult::read)
        processor.setStateInformation(bytes.data(), static_cast<int>(bytes.size()));

    // The selector follows the tree that the load put in place (or the one that stayed).
    if (boxToBind != nullptr)
        boxToBind->bindStateValues();
}
