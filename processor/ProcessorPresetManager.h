#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class MaravelAudioProcessor;
class PresetBox;

// Keeps the two preset properties of the state tree, writes the "Default" preset when it is missing,
// and saves and loads preset files (one state block each) through the processor's state calls.
// The preset selector reads and fills the public fields directly. Message thread only.
class ProcessorPresetManager
{
public:
    ProcessorPresetManager(MaravelAudioProcessor& owningProcessor,
                           juce::AudioProcessorValueTreeState& stateOfProcessor, juce::File folder,
                           juce::String extension);

    void createDefaultPresetIfMissing();

    // An empty file asks the user for one. A cancelled dialog still sets the two properties (the name
    // becomes empty) and writes nothing. A file that cannot be written, or whose name the file system
    // forbids, leaves both as they were. The result says whether the file now holds the preset, and
    // why not.
    juce::Result savePreset(juce::ValueTree::Listener* listenerToExclude, juce::File file);

    // A file that does not exist asks the user for one. box, when given, re-binds to the new state.
    void loadPreset(juce::File file, PresetBox* box);

    // Preset files larger than this hold no state of this plug-in and are not read into memory.
    static constexpr size_t maxPresetFileBytes = 16 * 1024 * 1024;

    // The file chosen in the save dialog with the preset extension appended when it has none; the
    // empty file when that name is taken and the user declines to replace it.
    juce::File withPresetExtension(const juce::File& chosen) const;

    MaravelAudioProcessor& processor;
    juce::AudioProcessorValueTreeState& valueTreeState;
    juce::Identifier presetModifiedId;
    juce::Identifier currentPresetId;
    juce::Array<juce::File> presetFiles;
    juce::File presetFolder;
    juce::String fileExtension;

    JUCE_DECLARE_NON_COPYABLE(ProcessorPresetManager)
};
