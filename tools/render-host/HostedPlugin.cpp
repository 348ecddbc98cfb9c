/*
 * Loads a VST3 plug-in from its bundle and runs audio through it offline, block by block. A bundle
 * is scanned for descriptions, one of these becomes an instance, and the object keeps that
 * instance together with the format manager that made it. Channels are chosen first, then prepare
 * sets the rate and block size, and only then may render be called. preparedBlockSize ties these
 * together: above zero the plug-in is prepared, and zero means there is nothing to release.
 */
#include "HostedPlugin.h"

namespace krs::host
{
namespace
{
// The manager takes ownership of the format added to it. VST3 is the only one registered, so
// descriptions of other formats cannot be created.
std::unique_ptr<juce::AudioPluginFormatManager> makeFormatManager()
{
    auto formats = std::make_unique<juce::AudioPluginFormatManager>();
    formats->addFormat(new juce::VST3PluginFormat());
    return formats;
}

// What JUCE's VST3 hosting loads for a bundle. On Linux it finds the module inside the bundle
// itself; on Windows JUCE 7 loads the path it is given as the DLL, so the host names the module
// file inside the bundle, as Windows hosts do for bundle-format plug-ins.
juce::String modulePathOf(const juce::File& bundle)
{
#ifdef _WIN32
    // For a bundle Foo.vst3 this gives Foo.vst3/Contents/x86_64-win/Foo.vst3. If that file is
    // absent, the bundle's own path is used, which also covers a plug-in that is a single file.
    const auto module = bundle.getChildFile("Contents/x86_64-win")
                            .getChildFile(bundle.getFileNameWithoutExtension() + ".vst3");
    if (module.existsAsFile())
        return module.getFullPathName();
#endif
    return bundle.getFullPathName();
}
} // namespace

// The description found here carries the path from modulePathOf, and create loads from the
// description, so both steps use the same module.
juce::OwnedArray<juce::PluginDescription> HostedPlugin::scan(const juce::File& bundle)
{
    juce::OwnedArray<juce::PluginDescription> found;
    juce::VST3PluginFormat format;
    format.findAllTypesForFile(found, modulePathOf(bundle));
    return found;
}

// A bundle may describe several plug-ins; this takes the first. To choose another, scan and pass
// its description to create.
std::unique_ptr<HostedPlugin> HostedPlugin::load(const juce::File& bundle, double sampleRate, int blockSize,
                                                 juce::String& error)
{
    if (!bundle.isDirectory())
    {
        error = "no VST3 bundle at " + bundle.getFullPathName();
        return nullptr;
    }

    auto found = scan(bundle);
    if (found.isEmpty())
    {
        error = "the scan of " + bundle.getFullPathName() + " found no plug-in";
        return nullptr;
    }

    return create(*found[0], sampleRate, blockSize, error);
}

std::unique_ptr<HostedPlugin> HostedPlugin::create(const juce::PluginDescription& description,
                                                   double sampleRate, int blockSize, juce::String& error)
{
    auto formats = makeFormatManager();
    auto created = formats->createPluginInstance(description, sampleRate, blockSize, error);
    if (created == nullptr)
    {
        // JUCE's own message is kept when there is one; the general text only ensures that a null
        // result never comes with an empty error.
        if (error.isEmpty())
            error = "the plug-in in " + description.fileOrIdentifier + " could not be created";
        return nullptr;
    }

    return std::unique_ptr<HostedPlugin>(
        new HostedPlugin(std::move(formats), description, std::move(created)));
}

HostedPlugin::HostedPlugin(std::unique_ptr<juce::AudioPluginFormatManager> formats,
                           juce::PluginDescription pluginDescription,
                           std::unique_ptr<juce::AudioPluginInstance> pluginInstance)
    : formatManager(std::move(formats)), description(std::move(pluginDescription)),
      instance(std::move(pluginInstance))
{
}

// The instance is destroyed explicitly while the format manager still exists, whatever the order
// of the members, and is released first if it is still prepared.
HostedPlugin::~HostedPlugin()
{
    if (preparedBlockSize > 0)
        instance->releaseResources();
    instance.reset();
}

// The match is exact, including case, and the first parameter of that name wins. The length of
// 1024 is there so that long names are not cut before they are compared.
juce::AudioProcessorParameter* HostedPlugin::findParameter(const juce::String& name) const
{
    for (auto* parameter : instance->getParameters())
        if (parameter->getName(1024) == name)
            return parameter;
    return nullptr;
}

bool HostedPlugin::setParameterFromText(const juce::String& name, const juce::String& text)
{
    auto* parameter = findParameter(name);
    if (parameter == nullptr)
        return false;
    // getValueForText turns the text into the normalised 0 to 1 value that the setter expects, so
    // the plug-in's own parsing decides what the text means.
    parameter->setValueNotifyingHost(parameter->getValueForText(text));
    return true;
}

// Asks for one input and one output bus of the same width, such as 1 for mono or 2 for stereo.
// False means the plug-in refused the layout.
bool HostedPlugin::useChannels(int numChannels)
{
    const auto set = juce::AudioChannelSet::canonicalChannelSet(numChannels);
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add(set);
    layout.outputBuses.add(set);
    return instance->setBusesLayout(layout);
}

void HostedPlugin::prepare(double sampleRate, int maximumBlockSize)
{
    // Preparing again is allowed: the earlier preparation is released first, so each prepareToPlay
    // is paired with one releaseResources.
    if (preparedBlockSize > 0)
        instance->releaseResources();
    instance->setRateAndBufferSizeDetails(sampleRate, maximumBlockSize);
    instance->prepareToPlay(sampleRate, maximumBlockSize);
    preparedBlockSize = maximumBlockSize;
}

void HostedPlugin::release()
{
    if (preparedBlockSize > 0)
        instance->releaseResources();
    preparedBlockSize = 0;
}

juce::AudioBuffer<float> HostedPlugin::render(const juce::AudioBuffer<float>& input,
                                              const std::function<void(int firstSample)>& beforeBlock)
{
    jassert(preparedBlockSize > 0);
    const int numChannels = input.getNumChannels();
    const int total = input.getNumSamples();
    // processBlock works in place, with input and output sharing one buffer, so the buffer must be
    // as wide as the wider side.
    const int busChannels =
        juce::jmax(instance->getTotalNumInputChannels(), instance->getTotalNumOutputChannels());
    jassert(numChannels == busChannels);

    juce::AudioBuffer<float> output(numChannels, total);
    juce::AudioBuffer<float> block(busChannels, preparedBlockSize);
    juce::MidiBuffer midi;

    // With 1000 samples and blocks of 512, the blocks start at 0 and 512 and the second is 488
    // long. Empty input runs no block and gives an empty result.
    for (int start = 0; start < total; start += preparedBlockSize)
    {
        // Called before the block is processed, so a parameter changed here takes effect from that
        // block on; changes are no finer than the block size.
        if (beforeBlock)
            beforeBlock(start);
        const int length = juce::jmin(preparedBlockSize, total - start);
        // The view borrows the memory of block, so a shorter last block needs no new buffer and
        // the plug-in sees the true length.
        juce::AudioBuffer<float> view(block.getArrayOfWritePointers(), busChannels, length);
        view.clear();
        for (int channel = 0; channel < numChannels; ++channel)
            view.copyFrom(channel, 0, input, channel, start, length);

        // The plug-in may leave its own MIDI output in this buffer, which would otherwise be fed
        // back as input to the next block.
        midi.clear();
        instance->processBlock(view, midi);

        for (int channel = 0; channel < numChannels; ++channel)
            output.copyFrom(channel, start, view, channel, 0, length);
    }
    return output;
}

juce::MemoryBlock HostedPlugin::saveState()
{
    juce::MemoryBlock state;
    instance->getStateInformation(state);
    return state;
}

void HostedPlugin::restoreState(const juce::MemoryBlock& state)
{
    instance->setStateInformation(state.getData(), static_cast<int>(state.getSize()));
}
} // namespace krs::host
