#include "PresetBox.h"

#include "MaravelAudioProcessor.h"
#include "ProcessorPresetManager.h"

#include <filesystem>
#include <system_error>

namespace
{
// The order of presets in a menu: full paths compared after upper-casing, whatever the platform's
// own file-name order is.
struct PresetFileOrder
{
    static int compareElements(const juce::File& first, const juce::File& second)
    {
        return first.getFullPathName().compareIgnoreCase(second.getFullPathName());
    }
};

std::string canonicalPath(const juce::File& folder)
{
    const auto path = folder.getFullPathName().toStdString();
    std::error_code error;
    auto canonical = std::filesystem::canonical(path, error);
    return error ? path : canonical.string();
}

const juce::Identifier anyOtherProperty("value");
} // namespace

void PresetBox::DeferredChanges::post(int changeBits)
{
    pendingBits.fetch_or(changeBits);
    triggerAsyncUpdate();
}

void PresetBox::DeferredChanges::handleAsyncUpdate()
{
    box.handleDeferredChanges(pendingBits.exchange(0));
}

PresetBox::PresetBox(ProcessorPresetManager& manager)
    : juce::ComboBox(juce::String()), presetManager(manager), presetFolder(manager.presetFolder),
      fileExtension(manager.fileExtension)
{
    setTextWhenNothingSelected("No Preset Selected");
    setTextWhenNoChoicesAvailable("No Presets In Directory");
    onChange = [this] { handleSelectionChange(); };

    const juce::ScopedLock lock(stateLock());
    bindStateValues();
    presetManager.valueTreeState.state.addListener(this);
    refreshList();
}

PresetBox::~PresetBox()
{
    // The bound Values listen to the tree too: they go under the lock, like the registration.
    const juce::ScopedLock lock(stateLock());
    presetManager.valueTreeState.state.removeListener(this);
    currentPresetValue.referTo(juce::Value());
    presetModifiedValue.referTo(juce::Value());
    deferredChanges.cancelPendingUpdate();
}

juce::CriticalSection& PresetBox::stateLock() const
{
    return presetManager.processor.getStateLock();
}

void PresetBox::bindStateValues()
{
    const juce::ScopedLock lock(stateLock());
    auto& state = presetManager.valueTreeState.state;
    currentPresetValue.referTo(state.getPropertyAsValue(presetManager.currentPresetId, nullptr, true));
    presetModifiedValue.referTo(state.getPropertyAsValue(presetManager.presetModifiedId, nullptr, true));
}

void PresetBox::refresh()
{
    const juce::ScopedLock lock(stateLock());
    refreshList();
}

void PresetBox::refreshList()
{
    presetManager.presetFiles.clear();
    clear(juce::sendNotificationAsync);
    addPresetsFromFolder(*getRootMenu(), presetFolder);
    nextItemId = 1;

    setText(currentPresetValue.toString(), juce::dontSendNotification);
    if (static_cast<bool>(presetModifiedValue.getValue()))
        setText(getItemText(getSelectedItemIndex()) + "*", juce::dontSendNotification);
}

void PresetBox::addPresetsFromFolder(juce::PopupMenu& menu, const juce::File& folder)
{
    FolderScan scan;
    scan.visitedFolders.insert(canonicalPath(folder));
    scanFolder(menu, folder, scan, 0);
}

void PresetBox::scanFolder(juce::PopupMenu& menu, const juce::File& folder, FolderScan& scan, int depth)
{
    juce::Array<juce::File> presets;
    PresetFileOrder order;

    // A folder that is gone or cannot be read lists nothing.
    for (const auto& entry : juce::RangedDirectoryIterator(
             folder, false, "*", juce::File::findFilesAndDirectories, juce::File::FollowSymlinks::yes))
    {
        if (scan.entriesLeft <= 0)
            break;
        --scan.entriesLeft;

        const auto file = entry.getFile();
        if (file.hasFileExtension(fileExtension))
        {
            presets.addSorted(order, file);
        }
        else if (file.isDirectory())
        {
            // A folder already listed (a link back to an ancestor, a second link to one) or too deep
            // is left out.
            if (depth + 1 > maxFolderDepth || !scan.visitedFolders.insert(canonicalPath(file)).second)
                continue;
            juce::PopupMenu subMenu;
            scanFolder(subMenu, file, scan, depth + 1);
            menu.addSubMenu(file.getFileNameWithoutExtension(), subMenu, true);
        }
    }

    for (const auto& preset : presets)
    {
        menu.addItem(nextItemId++, preset.getFileNameWithoutExtension(), true, false);
        presetManager.presetFiles.add(preset);
    }
}

void PresetBox::handleSelectionChange()
{
    // No lock here: a preset that is gone opens the open dialog, and the host must be able to save
    // while it is up. The manager locks the state where it touches it.
    const juce::Component::SafePointer<PresetBox> alive(this);
    const auto wasLoading = isLoadingPreset;
    isLoadingPreset = true;

    const auto index = getSelectedItemIndex();
    if (index != -1)
    {
        const auto file =
            index < presetManager.presetFiles.size() ? presetManager.presetFiles[index] : juce::File();
        presetManager.loadPreset(file, this);
        if (alive == nullptr)
            return; // the editor closed while the dialog was up
    }

    isLoadingPreset = wasLoading;
}

void PresetBox::valueTreePropertyChanged(juce::ValueTree& tree, const juce::Identifier& property)
{
    juce::ignoreUnused(tree);

    // A host that saves on its own thread makes the value-tree state store pending parameter values
    // there; the box is a component and reacts on the message thread only.
    if (!juce::MessageManager::existsAndIsCurrentThread())
    {
        deferredChanges.post(changeBitsFor(property));
        return;
    }

    handlePropertyChange(property);
}

int PresetBox::changeBitsFor(const juce::Identifier& property) const
{
    if (property == presetManager.currentPresetId)
        return currentPresetChanged;
    if (property == presetManager.presetModifiedId)
        return presetModifiedChanged;
    return otherPropertyChanged;
}

void PresetBox::handleDeferredChanges(int changeBits)
{
    const juce::ScopedLock lock(stateLock());
    if ((changeBits & otherPropertyChanged) != 0)
        handlePropertyChange(anyOtherProperty);
    if ((changeBits & presetModifiedChanged) != 0)
        handlePropertyChange(presetManager.presetModifiedId);
    if ((changeBits & currentPresetChanged) != 0)
        handlePropertyChange(presetManager.currentPresetId);
}

void PresetBox::handlePropertyChange(const juce::Identifier& property)
{
    if (isLoadingPreset)
        return;

    auto& state = presetManager.valueTreeState.state;
    auto modified = state.getPropertyAsValue(presetManager.presetModifiedId, nullptr, true);

    if (property == presetManager.presetModifiedId)
    {
        if (static_cast<bool>(modified.getValue()))
            setText(getItemText(getSelectedItemIndex()) + "*", juce::dontSendNotification);
        else
            setText(state.getProperty(presetManager.currentPresetId).toString(), juce::sendNotificationAsync);
    }
    else if (property == presetManager.currentPresetId)
    {
        modified.setValue(false);
        refreshList();
    }
    else if (!static_cast<bool>(modified.getValue()))
    {
        // Heard again at once, as the change of "Preset_Has_Been_Modified".
        state.getPropertyAsValue(presetManager.presetModifiedId, nullptr, true).setValue(true);
    }
}

void PresetBox::saveNewPreset()
{
    const juce::Component::SafePointer<PresetBox> alive(this);
    presetManager.savePreset(this, juce::File());
    if (alive != nullptr)
        refresh();
}

void PresetBox::deleteSelectedPreset()
{
    const juce::ScopedLock lock(stateLock());

    const auto index = getSelectedItemIndex();
    const auto file = index >= 0 && index < presetManager.presetFiles.size()
                          ? presetManager.presetFiles[index]
                          : juce::File();
    // A file that another program removed, or one that cannot be removed, changes nothing.
    if (!file.existsAsFile() || !file.deleteFile())
        return;

    presetModifiedValue.setValue(false);
    currentPresetValue.setValue(juce::String());
    refreshList();
    setSelectedItemIndex(-1, juce::sendNotificationSync);
}

void PresetBox::selectNextPreset()
{
    const auto numItems = getNumItems();
    if (numItems == 0)
        return;
    setSelectedItemIndex((getSelectedItemIndex() + 1) % numItems, juce::sendNotificationAsync);
}

void PresetBox::selectPreviousPreset()
{
    const auto numItems = getNumItems();
    if (numItems == 0)
        return;
    auto index = getSelectedItemIndex();
    if (index <= 0)
        index = numItems;
    setSelectedItemIndex(index - 1, juce::sendNotificationAsync);
}
