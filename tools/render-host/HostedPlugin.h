#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

namespace krs::host
{
// One instance of a VST3 bundle's audio effect, loaded through JUCE's own VST3 hosting the way a
// host does it: scan the bundle, create the instance from its description, talk to it only through
// the AudioPluginInstance interface. Message thread only, except render().
class HostedPlugin
{
public:
    // The descriptions a scan of the bundle finds (the scan itself creates and deletes instances).
    static juce::OwnedArray<juce::PluginDescription> scan(const juce::File& bundle);

    // Scans the bundle and creates its first audio effect; null with the reason in error on failure.
    static std::unique_ptr<HostedPlugin> load(const juce::File& bundle, double sampleRate, int blockSize,
                                              juce::String& error);

    // Creates an instance from a description a scan found, without scanning again (a scan creates
    // and deletes an instance of its own).
    static std::unique_ptr<HostedPlugin> create(const juce::PluginDescription& description, double sampleRate,
                                                int blockSize, juce::String& error);

    ~HostedPlugin();

    const juce::PluginDescription& getDescription() const { return description; }
    juce::AudioPluginInstance& getInstance() { return *instance; }

    // The parameter whose name the plug-in reports as name, or null.
    juce::AudioProcessorParameter* findParameter(const juce::String& name) const;

    // Sets a parameter from a text in its own units ("0.5", "-3", "50"), converted by the plug-in
    // itself. False if no parameter has that name.
    bool setParameterFromText(const juce::String& name, const juce::String& text);

    // Mono in, mono out (1) or stereo in, stereo out (2); false if the plug-in refuses it.
    // Only while not prepared.
    bool useChannels(int numChannels);

    void prepare(double sampleRate, int maximumBlockSize);
    void release();

    // Runs the whole input through the plug-in in blocks of at most the prepared block size and
    // returns the output (as many channels as the input). Needs prepare() with the input's channels.
    // beforeBlock, when given, runs before each block with the block's first sample, on this thread,
    // where a host changes parameters between blocks.
    juce::AudioBuffer<float> render(const juce::AudioBuffer<float>& input,
                                    const std::function<void(int firstSample)>& beforeBlock = {});

    juce::MemoryBlock saveState();
    void restoreState(const juce::MemoryBlock& state);

private:
    HostedPlugin(std::unique_ptr<juce::AudioPluginFormatManager> formats, juce::PluginDescription description,
                 std::unique_ptr<juce::AudioPluginInstance> instance);

    // Declared first so that the format (and the module it keeps loaded) outlives the instance.
    std::unique_ptr<juce::AudioPluginFormatManager> formatManager;
    juce::PluginDescription description;
    std::unique_ptr<juce::AudioPluginInstance> instance;
    int preparedBlockSize = 0;
};
} // namespace krs::host
