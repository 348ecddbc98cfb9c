/*
 * Renders one input along two paths and compares the results bit for bit. One path loads the built
 * bundle through the host inside this process; the other writes the input to a file, runs a helper
 * process on it and reads its output file back. Both take the same RenderSetup, so any difference
 * comes from the path and not from the settings. Failures are recorded with ADD_FAILURE and
 * answered with a null pointer or an empty buffer, so a caller still has to check what it gets.
 */
#include "HostTestSupport.h"

#include "SampleFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace krs::hosttest
{
juce::File builtBundle()
{
    // The module's folder is <bundle>/Contents/x86_64-linux (x86_64-win on Windows).
    return juce::File(KRS_VST3_MODULE_DIR).getParentDirectory().getParentDirectory();
}

// Tests delete this folder or put a plain file in its place, so it has to lie inside the sandbox;
// main() sets HOME before the first test for that reason.
juce::File documentsFolder()
{
    return juce::File::getSpecialLocation(juce::File::userDocumentsDirectory);
}

std::unique_ptr<host::HostedPlugin> loadBuiltPlugin(int blockSize)
{
    juce::String error;
    auto plugin = host::HostedPlugin::load(builtBundle(), sampleRate, blockSize, error);
    if (plugin == nullptr)
        ADD_FAILURE() << "loading " << builtBundle().getFullPathName() << ": " << error;
    return plugin;
}

juce::AudioBuffer<float> makeTestSignal(int numChannels, int numSamples)
{
    juce::AudioBuffer<float> signal(numChannels, numSamples);
    // The fixed seed gives every call with the same arguments the same signal, which lets separate
    // renders be compared. Both channels draw from the one generator, so their noise differs.
    juce::Random noise(0x4b5253);
    for (int channel = 0; channel < numChannels; ++channel)
    {
        auto* samples = signal.getWritePointer(channel);
        double phase = 0.0;
        for (int i = 0; i < numSamples; ++i)
        {
            const double position = static_cast<double>(i) / numSamples;
            // 40 Hz up to 9 kHz, the second channel a fifth above.
            const double frequency = 40.0 * std::pow(225.0, position) * (channel == 0 ? 1.0 : 1.5);
            // The phase is summed step by step because the frequency moves: halfway through, the
            // first channel is at 40 * 15 = 600 Hz.
            phase += 2.0 * juce::MathConstants<double>::pi * frequency / sampleRate;
            // The level rises from -40 dBFS to -1 dBFS and falls back, with four swells on the way.
            const double swell = 0.5 - 0.5 * std::cos(2.0 * juce::MathConstants<double>::pi * 4.0 * position);
            const double level = std::pow(
                10.0, (-40.0 + 39.0 * swell * std::sin(juce::MathConstants<double>::pi * position)) / 20.0);
            // The weights 0.9 and 0.1 add up to 1, so no sample exceeds the level, which itself
            // stays below full scale.
            samples[i] =
                static_cast<float>(level * (0.9 * std::sin(phase) + 0.1 * (noise.nextDouble() * 2.0 - 1.0)));
        }
    }
    return signal;
}

juce::AudioBuffer<float> renderDirectly(const juce::AudioBuffer<float>& input, const RenderSetup& setup)
{
    // Each call gets a folder of its own, with a separate home for the helper, so neither earlier
    // output nor the hosted plug-in's documents folder can affect the reference.
    const auto folder = sandboxHome().getChildFile("direct-render").getNonexistentSibling();
    folder.createDirectory();
    const auto inputFile = folder.getChildFile("input.krsf");
    const auto outputFile = folder.getChildFile("output.krsf");
    if (!writeSampleFile(inputFile, input))
    {
        ADD_FAILURE() << "cannot write " << inputFile.getFullPathName();
        return {};
    }

    juce::StringArray command{KRS_DIRECT_RENDER,
                              "--home",
                              folder.getChildFile("home").getFullPathName(),
                              "--input",
                              inputFile.getFullPathName(),
                              "--output",
                              outputFile.getFullPathName(),
                              "--block-size",
                              juce::String(setup.blockSize),
                              "--sample-rate",
                              juce::String(setup.rate)};
    for (const auto& [name, text] : setup.settings)
        command.addArray({"--set", name + "=" + text});
    // A change of Drive Switch to 4 at sample 8192 is passed as "8192:Drive Switch=4".
    for (const auto& change : setup.changes)
        command.addArray({"--set-at", juce::String(change.atSample) + ":" + change.name + "=" + change.text});

    juce::ChildProcess process;
    if (!process.start(command))
    {
        ADD_FAILURE() << "cannot start " << KRS_DIRECT_RENDER;
        return {};
    }
    // Reading comes before waiting: it drains the pipe until the helper closes it, whereas a
    // helper with much to print could block on a full pipe.
    const auto log = process.readAllProcessOutput();
    process.waitForProcessToFinish(120000);
    if (process.getExitCode() != 0)
    {
        ADD_FAILURE() << "the direct render failed (" << static_cast<int>(process.getExitCode()) << "):\n"
                      << log;
        return {};
    }

    juce::AudioBuffer<float> rendered;
    if (!readSampleFile(outputFile, rendered))
    {
        ADD_FAILURE() << "cannot read " << outputFile.getFullPathName();
        return {};
    }
    // Reached only on success; after a failure the files stay until main() removes the sandbox.
    folder.deleteRecursively();
    return rendered;
}

// The channel layout and the initial settings are in place before prepare(), so the first block
// already plays with them.
juce::AudioBuffer<float> renderThroughHost(const juce::AudioBuffer<float>& input, const RenderSetup& setup)
{
    juce::String error;
    auto plugin = host::HostedPlugin::load(builtBundle(), setup.rate, setup.blockSize, error);
    if (plugin == nullptr)
    {
        ADD_FAILURE() << "loading " << builtBundle().getFullPathName() << ": " << error;
        return {};
    }
    if (!plugin->useChannels(input.getNumChannels()))
    {
        ADD_FAILURE() << "the hosted plug-in refuses " << input.getNumChannels() << " channels";
        return {};
    }
    auto set = [&plugin](const juce::String& name, const juce::String& text)
    {
        if (!plugin->setParameterFromText(name, text))
            ADD_FAILURE() << "the host sees no parameter \"" << name << "\"";
    };
    for (const auto& [name, text] : setup.settings)
        set(name, text);
    plugin->prepare(setup.rate, setup.blockSize);
    return plugin->render(input,
                          [&](int firstSample)
                          {
                              // The match is exact: a change takes effect only if the callback is
                              // given its very sample, such as 8192 for block 16 of 512 samples.
                              for (const auto& change : setup.changes)
                                  if (change.atSample == firstSample)
                                      set(change.name, change.text);
                          });
}

// An empty result means identical, which is what the tests compare against. Two empty buffers also
// count as identical.
juce::String describeDifference(const juce::AudioBuffer<float>& expected,
                                const juce::AudioBuffer<float>& actual)
{
    // The shapes must agree before the loops, which index both buffers by the expected one's size.
    if (expected.getNumChannels() != actual.getNumChannels() ||
        expected.getNumSamples() != actual.getNumSamples())
        return "shape " + juce::String(actual.getNumChannels()) + "x" + juce::String(actual.getNumSamples()) +
               ", expected " + juce::String(expected.getNumChannels()) + "x" +
               juce::String(expected.getNumSamples());

    int differing = 0;
    juce::String first;
    float largest = 0.0f;
    for (int channel = 0; channel < expected.getNumChannels(); ++channel)
        for (int i = 0; i < expected.getNumSamples(); ++i)
        {
            const float a = expected.getSample(channel, i);
            const float b = actual.getSample(channel, i);
            // Comparing bytes tells 0.0 from -0.0 and accepts a NaN with the same bits, unlike ==.
            if (std::memcmp(&a, &b, sizeof a) == 0)
                continue;
            // Channels are walked one after the other, so the first difference named is the
            // earliest in the lowest differing channel, not necessarily the earliest in time.
            if (differing++ == 0)
                first = "channel " + juce::String(channel) + " sample " + juce::String(i) + ": " +
                        juce::String(b, 9) + ", expected " + juce::String(a, 9);
            // A NaN difference leaves the largest value as it was, so the report can show 0
            // although samples differ.
            largest = std::max(largest, std::abs(a - b));
        }
    if (differing == 0)
        return {};
    return juce::String(differing) + " samples differ, first at " + first + ", largest difference " +
           juce::String(largest, 9);
}
} // namespace krs::hosttest
