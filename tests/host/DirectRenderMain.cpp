// krs_host_direct_render: runs a sample file (SampleFile.h) through the plug-in's processor linked directly,
// the way JUCE's VST3 client drives it (callback lock held, denormals off, outputs cleared while suspended),
// so the host tests can compare what a host hears with what the processor itself produces. A
// process of its own because the host tests must not link the plug-in's code.
//
// krs_host_direct_render --home <dir> --input <in> --output <out> --block-size <n>
//                        [--sample-rate <Hz>] [--set <parameter name>=<host text>]...
//                        [--set-at <sample>:<parameter name>=<host text>]...

#include "CommandLineArguments.h"
#include "SampleFile.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace
{
int fail(const juce::String& message)
{
    std::fprintf(stderr, "krs_host_direct_render: %s\n", message.toRawUTF8());
    return 1;
}

juce::AudioProcessorParameter* findParameter(juce::AudioProcessor& processor, const juce::String& name)
{
    for (auto* parameter : processor.getParameters())
        if (parameter->getName(1024) == name)
            return parameter;
    return nullptr;
}

int render(const juce::StringArray& args)
{
    juce::File input, output;
    int blockSize = 0;
    double sampleRate = 48000.0;
    juce::StringArray settings;
    std::vector<std::pair<int, juce::String>> changes;
    for (int i = 0; i + 1 < args.size(); i += 2)
    {
        if (args[i] == "--input")
            input = juce::File(args[i + 1]);
        else if (args[i] == "--output")
            output = juce::File(args[i + 1]);
        else if (args[i] == "--block-size")
            blockSize = args[i + 1].getIntValue();
        else if (args[i] == "--sample-rate")
            sampleRate = args[i + 1].getDoubleValue();
        else if (args[i] == "--set")
            settings.add(args[i + 1]);
        else if (args[i] == "--set-at")
            changes.emplace_back(args[i + 1].upToFirstOccurrenceOf(":", false, false).getIntValue(),
                                 args[i + 1].fromFirstOccurrenceOf(":", false, false));
        else if (args[i] != "--home")
            return fail("unknown option " + args[i]);
    }
    if (input == juce::File() || output == juce::File() || blockSize < 1 || sampleRate <= 0.0)
        return fail("--input, --output and --block-size are required");

    juce::AudioBuffer<float> samples;
    if (!krs::hosttest::readSampleFile(input, samples))
        return fail("cannot read " + input.getFullPathName());
    const int numChannels = samples.getNumChannels();

    std::unique_ptr<juce::AudioProcessor> processor(createPluginFilter());
    const auto channels = juce::AudioChannelSet::canonicalChannelSet(numChannels);
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add(channels);
    layout.outputBuses.add(channels);
    if (!processor->setBusesLayout(layout))
        return fail("the processor refuses " + juce::String(numChannels) + " channels");

    // As the VST3 client does it: the value the host sends, converted from its text by the plug-in.
    auto set = [&processor](const juce::String& setting)
    {
        const auto name = setting.upToFirstOccurrenceOf("=", false, false);
        auto* parameter = findParameter(*processor, name);
        if (parameter == nullptr)
            return false;
        parameter->setValueNotifyingHost(
            parameter->getValueForText(setting.fromFirstOccurrenceOf("=", false, false)));
        return true;
    };
    for (const auto& setting : settings)
        if (!set(setting))
            return fail("no parameter in \"" + setting + "\"");

    processor->setRateAndBufferSizeDetails(sampleRate, blockSize);
    processor->prepareToPlay(sampleRate, blockSize);

    juce::AudioBuffer<float> rendered(numChannels, samples.getNumSamples());
    juce::AudioBuffer<float> block(numChannels, blockSize);
    juce::MidiBuffer midi;
    for (int start = 0; start < samples.getNumSamples(); start += blockSize)
    {
        for (const auto& [atSample, setting] : changes)
            if (atSample == start && !set(setting))
                return fail("no parameter in \"" + setting + "\"");
        const int length = juce::jmin(blockSize, samples.getNumSamples() - start);
        juce::AudioBuffer<float> view(block.getArrayOfWritePointers(), numChannels, length);
        for (int channel = 0; channel < numChannels; ++channel)
            view.copyFrom(channel, 0, samples, channel, start, length);
        {
            const juce::ScopedLock lock(processor->getCallbackLock());
            const juce::ScopedNoDenormals noDenormals;
            if (processor->isSuspended())
                view.clear();
            else
                processor->processBlock(view, midi);
        }
        midi.clear();
        for (int channel = 0; channel < numChannels; ++channel)
            rendered.copyFrom(channel, start, view, channel, 0, length);
    }
    processor->releaseResources();
    processor.reset();

    return krs::hosttest::writeSampleFile(output, rendered)
               ? 0
               : fail("cannot write " + output.getFullPathName());
}
} // namespace

int main(int argc, char** argv)
{
    const auto args = krs::host::commandLineArguments(argc, argv);

    // The processor writes its model files into the documents folder: give it its own HOME (under
    // Wine, its own documents folder; see tools/wine-run.sh).
    const auto home = args.indexOf("--home");
    if (home < 0 || home + 1 >= args.size())
        return fail("--home is required");
    const juce::File homeFolder(args[home + 1]);
    homeFolder.createDirectory();
#ifdef _WIN32
    homeFolder.getChildFile("Documents").createDirectory();
    _wputenv_s(L"KRS6X_DOCUMENTS",
               homeFolder.getChildFile("Documents").getFullPathName().toWideCharPointer());
#else
    setenv("HOME", homeFolder.getFullPathName().toRawUTF8(), 1);
#endif

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        result = render(args);
    }
    homeFolder.deleteRecursively();
    return result;
}
