#pragma once

// Small helpers shared by the preset tests. HOME is a fresh temporary folder for the whole test
// program (krs_juce_test_main), so the documents folder is $HOME/Documents.

#include "JuceTestSupport.h"
#include "MaravelAudioProcessor.h"
#include "ProcessorPresetManager.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

namespace krs::test
{
inline juce::File documentsFolder()
{
    return juce::File::getSpecialLocation(juce::File::userDocumentsDirectory);
}

inline juce::File presetFolder()
{
    return documentsFolder().getChildFile("Corvalen/Presets/KRS6X");
}

inline juce::File defaultPresetFile()
{
    return presetFolder().getChildFile("Default.rcp");
}

// Every test starts from an empty documents folder. Its contents go, not the folder: Windows reports
// no documents folder at all once the folder itself is gone.
inline void emptyDocumentsFolder()
{
    const auto documents = documentsFolder();
    // Only ever the sandbox's: a documents folder anywhere else belongs to the user.
    if (!documents.isAChildOf(sandboxHome()))
    {
        ADD_FAILURE() << "the documents folder " << documents.getFullPathName() << " is not the sandbox's";
        return;
    }
    (void)documents.createDirectory();
    for (const auto& entry : documents.findChildFiles(juce::File::findFilesAndDirectories, false, "*",
                                                      juce::File::FollowSymlinks::no))
        entry.deleteRecursively();
}

inline std::unique_ptr<MaravelAudioProcessor> makeProcessor()
{
    return std::make_unique<MaravelAudioProcessor>();
}

inline juce::MemoryBlock stateBlock(juce::AudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation(block);
    return block;
}

inline juce::MemoryBlock fileContents(const juce::File& file)
{
    juce::MemoryBlock block;
    (void)file.loadFileAsData(block);
    return block;
}

// Makes the file hold exactly the block; an empty block leaves an empty file (where
// juce::File::replaceWithData would delete it).
inline bool writeFile(const juce::File& file, const juce::MemoryBlock& block)
{
    if (!file.deleteFile())
        return false;
    juce::FileOutputStream output(file);
    if (!output.openedOk())
        return false;
    return block.getSize() == 0 || output.write(block.getData(), block.getSize());
}

inline juce::ValueTree treeFromBlock(const juce::MemoryBlock& block)
{
    return juce::ValueTree::readFromData(block.getData(), block.getSize());
}

inline juce::MemoryBlock blockFromTree(const juce::ValueTree& tree)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream stream(block, false);
    tree.writeToStream(stream);
    return block;
}

inline juce::MemoryBlock blockFromBytes(const std::vector<unsigned char>& bytes)
{
    return juce::MemoryBlock(bytes.data(), bytes.size());
}

// The parameter's value as the value-tree state keeps it, in the parameter's own range.
inline float parameterValue(MaravelAudioProcessor& processor, const juce::String& id)
{
    return processor.getValueTreeState().getRawParameterValue(id)->load();
}

// Sets a parameter the way a preset load does it: through its "PARAM" child of the state tree, which
// the value-tree state follows at once.
inline void setParameterInTree(MaravelAudioProcessor& processor, const juce::String& id, float value)
{
    auto& state = processor.getValueTreeState().state;
    state.getChildWithProperty("id", id).setProperty("value", value, nullptr);
}

inline juce::String currentPresetName(MaravelAudioProcessor& processor)
{
    return processor.getValueTreeState().state.getProperty("Current_Selected_Preset").toString();
}

inline juce::var presetModifiedFlag(MaravelAudioProcessor& processor)
{
    return processor.getValueTreeState().state.getProperty("Preset_Has_Been_Modified");
}

// Every entry of the folder, hidden ones included, as sorted file names.
inline juce::StringArray folderEntries(const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& entry : folder.findChildFiles(juce::File::findFilesAndDirectories, false, "*"))
        names.add(entry.getFileName());
    names.sort(true);
    return names;
}

// Records the property changes that reach one listener of a tree, in order.
class PropertyChangeRecorder final : public juce::ValueTree::Listener
{
public:
    void valueTreePropertyChanged(juce::ValueTree&, const juce::Identifier& property) override
    {
        changes.add(property.toString());
    }

    juce::StringArray changes;
};
} // namespace krs::test
