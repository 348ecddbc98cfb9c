#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <set>
#include <string>

class ProcessorPresetManager;

// The editor's preset selector: a combo box listing the preset files under the preset folder, one
// sub-menu per sub-folder. Choosing an entry loads it; the box shows the current preset's name, with
// "*" once anything else in the state changed since it was loaded or saved, and it marks the state as
// modified itself. Message thread only: property changes made on another thread (a host saving the
// state) are handled later on the message thread.
class PresetBox : public juce::ComboBox, public juce::ValueTree::Listener
{
public:
    explicit PresetBox(ProcessorPresetManager& manager);
    ~PresetBox() override;

    // Binds the shown name and marker to the two preset properties of the state tree in place now.
    void bindStateValues();

    // Rescans the preset folder and shows the bound preset name (with "*" when modified).
    void refresh();

    // Lists the sub-folders of folder as sub-menus, then its presets sorted, into menu.
    void addPresetsFromFolder(juce::PopupMenu& menu, const juce::File& folder);

    void saveNewPreset();
    void deleteSelectedPreset();
    void selectPreviousPreset();
    void selectNextPreset();

    void valueTreePropertyChanged(juce::ValueTree& tree, const juce::Identifier& property) override;

    // Limits that keep a rescan short on deep or huge folder trees.
    static constexpr int maxFolderDepth = 16;
    static constexpr int maxScannedEntries = 10000;

private:
    // Carries property changes heard off the message thread over to it.
    class DeferredChanges final : public juce::AsyncUpdater
    {
    public:
        explicit DeferredChanges(PresetBox& owner) : box(owner) {}
        ~DeferredChanges() override { cancelPendingUpdate(); }

        void post(int changeBits);

    private:
        void handleAsyncUpdate() override;

        PresetBox& box;
        std::atomic<int> pendingBits{0};
    };

    struct FolderScan
    {
        std::set<std::string> visitedFolders; // canonical paths: a link back to an ancestor is not followed
        int entriesLeft = maxScannedEntries;
    };

    enum ChangeBits
    {
        currentPresetChanged = 1,
        presetModifiedChanged = 2,
        otherPropertyChanged = 4
    };

    juce::CriticalSection& stateLock() const;
    void refreshList();
    void scanFolder(juce::PopupMenu& menu, const juce::File& folder, FolderScan& scan, int depth);
    void handleSelectionChange();
    void handlePropertyChange(const juce::Identifier& property);
    void handleDeferredChanges(int changeBits);
    int changeBitsFor(const juce::Identifier& property) const;

    ProcessorPresetManager& presetManager;
    bool isLoadingPreset = false;
    int nextItemId = 1;
    juce::File presetFolder;
    juce::String fileExtension;
    juce::Value presetModifiedValue;
    juce::Value currentPresetValue;
    DeferredChanges deferredChanges{*this};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PresetBox)
};
