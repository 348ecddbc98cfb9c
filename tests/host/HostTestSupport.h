#pragma once

#include "HostedPlugin.h"
#include "JuceTestSupport.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <map>
#include <memory>
#include <vector>

namespace krs::hosttest
{
using krs::test::sandboxHome;

constexpr double sampleRate = 48000.0;

// The KRS6X.vst3 bundle of this build.
juce::File builtBundle();

// The documents folder the hosted plug-in sees (inside the sandbox).
juce::File documentsFolder();

// Loads the built bundle; null (and a test failure) when it cannot be loaded.
std::unique_ptr<host::HostedPlugin> loadBuiltPlugin(int blockSize = 512);

// A level-swept, frequency-swept tone with some noise, different per channel,
// so drive, dynamics and the filters all have something to do. Deterministic.
juce::AudioBuffer<float> makeTestSignal(int numChannels, int numSamples);

// Host texts for parameters, by parameter name.
using Settings = std::map<juce::String, juce::String>;

// A parameter the host changes between two blocks, before the block that starts at atSample.
struct ParameterChange
{
    int atSample;
    juce::String name;
    juce::String text;
};

// How a render runs: rate, block size, the parameters set before the first block and the changes
// made while it plays.
struct RenderSetup
{
    int blockSize = 512;
    double rate = sampleRate;
    Settings settings;
    std::vector<ParameterChange> changes;
};

// Runs the input through the plug-in's processor linked directly (no host in between, in a
// process of its own with its own sandboxed HOME) and returns what it produced.
juce::AudioBuffer<float> renderDirectly(const juce::AudioBuffer<float>& input, const RenderSetup& setup);

// Runs the input through the built bundle loaded by the host.
juce::AudioBuffer<float> renderThroughHost(const juce::AudioBuffer<float>& input, const RenderSetup& setup);

// Where two buffers first differ, for failure messages; empty when they are identical sample for sample.
juce::String describeDifference(const juce::AudioBuffer<float>& expected,
                                const juce::AudioBuffer<float>& actual);
} // namespace krs::hosttest
