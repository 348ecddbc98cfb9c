#include "ProcessorPresetManager.h"

#include "MaravelAudioProcessor.h"

namespace
{
// Writes the block into a hidden file beside the target, then renames it over the target. Until the
// rename, an existing preset of that name stays as it was, so a save that fails (a full disk, a
// folder that cannot be written) never loses it. The temporary name does not end in the preset
// extension, so a leftover one is never listed as a preset.
void replaceFileContents(const juce::File& target, const juce::MemoryBlock& block)
{
    if (target.getFullPathName().isEmpty() || target.isDirectory())
        return;

    const auto temporary = target.getParentDirectory().getNonexistentChildFile(
        "." + target.getFileName() + "-" +
            juce::String::toHexString(juce::Random::getSystemRandom().nextInt64()),
        ".part", false);

    bool written = false;
    {
        juce::FileOutputStream output(temporary, 16384);
        if (!output.openedOk())
            return;
        written = output.write(block.getData(), block.getSize());
        output.flush();
        written = written && output.getStatus().wasOk();
    }

    // The stream does not report a short write from its final flush; the size on disk does.
    written = written && temporary.getSize() == static_cast<juce::int64>(block.getSize());

    if (!written || !temporary.replaceFileIn(target))
        temporary.deleteFile();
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

    valueTreeState.state.setProperty(currentPresetId, "Default", nullptr);
    valueTreeState.state.setProperty(presetModifiedId, false, nullptr);

    createDefaultPresetIfMissing();
}

void ProcessorPresetManager::createDefaultPresetIfMissing()
{
    const auto defaultPreset = presetFolder.getChildFile("Default" + fileExtension);
    if (!defaultPreset.existsAsFile())
        savePreset(nullptr, defaultPreset);
}

void ProcessorPresetManager::savePreset(juce::ValueTree::Listener* listenerToExclude, juce::File file)
{
    if (file.getFullPathName().isEmpty())
    {
        juce::FileChooser chooser("Choose output file location...",
                                  presetFolder.getNonexistentChildFile("New Preset", fileExtension, true),
                                  "*" + fileExtension, true, false, nullptr);
        if (chooser.browseForFileToSave(true))
            file = chooser.getResult();
    }

    // Parameter values set a moment ago (by the host or the editor) reach the tree when the value-tree
    // state stores them, which getStateInformation makes it do. Stored before the flag is cleared, they
    // can no longer make the selector mark the state as modified in the middle of the save, so every
    // saved preset holds "Preset_Has_Been_Modified" false.
    (void)valueTreeState.copyState();

    const auto name = file.getFileNameWithoutExtension();
    auto& state = valueTreeState.state;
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

    juce::MemoryBlock block;
    processor.getStateInformation(block);

    replaceFileContents(file, block);
}

void ProcessorPresetManager::loadPreset(juce::File file, PresetBox* box)
{
    if (!file.exists())
    {
        juce::FileChooser chooser("Choose preset...", presetFolder, "*" + fileExtension, true, false,
                                  nullptr);
        if (chooser.browseForFileToOpen(nullptr))
            file = chooser.getResult();
    }

    // On Linux a folder opens for reading like a file and then reads as nothing; it is no preset.
    if (file.isDirectory())
        return;

    juce::FileInputStream input(file);
    if (!input.openedOk())
        return;

    // One byte past the limit tells a file that is too large from one that is just large enough.
    juce::MemoryBlock block;
    while (block.getSize() <= maxPresetFileBytes)
    {
        const auto wanted = maxPresetFileBytes + 1 - block.getSize();
        if (input.readIntoMemoryBlock(block, static_cast<ssize_t>(wanted)) == 0)
            break;
    }

    if (block.getSize() <= maxPresetFileBytes)
        processor.setStateInformation(block.getData(), static_cast<int>(block.getSize()));

    // The preset selector re-binds its two Values to the state tree that the load put in place. It
    // joins the build with the editor; until then nothing can be told here.
    // TODO(editor): include the selector's header and call box->bindStateValues() here.
    juce::ignoreUnused(box);
}
