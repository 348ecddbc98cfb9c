#pragma once

// Helpers for tests that run MaravelAudioProcessor directly, and an independent model of its chain:
// out = wet * post * LP(fade(0.2 * HP35(M(drive * HP20(in))))) + dry * in.

#include "FilterCoefficients.h"
#include "LstmModelHolder.h"
#include "MaravelAudioProcessor.h"

#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <string>

namespace krs::test
{
inline juce::File documentsFolder()
{
    return juce::File::getSpecialLocation(juce::File::userDocumentsDirectory);
}

inline juce::File modelFile(int modelIndex)
{
    return documentsFolder().getChildFile("krs0" + juce::String(modelIndex + 1) + ".json");
}

// The committed model documents, which the plug-in embeds.
inline juce::File modelDocument(int modelIndex)
{
    return juce::File(KRS_RESOURCES_DIR).getChildFile("STA_REL" + juce::String(modelIndex + 1) + ".json");
}

struct DriveTypeRow
{
    int driveType;
    int modelIndex;
    float postGainOffsetDb;
};

// Which model and which post-gain offset each drive type has.
inline const std::array<DriveTypeRow, 6>& driveTypeTable()
{
    static const std::array<DriveTypeRow, 6> table{
        {{0, 5, 0.0f}, {1, 4, -2.5f}, {2, 3, 0.0f}, {3, 2, -2.0f}, {4, 1, -3.0f}, {5, 0, -4.0f}}};
    return table;
}

inline void setParameter(MaravelAudioProcessor& processor, const char* id, float value)
{
    auto* parameter = processor.getValueTreeState().getParameter(id);
    parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
}

struct ChainSettings
{
    int driveType = 0;
    float preDrive = 0.32f;
    float postGainDb = 0.0f;
    float mix = 100.0f;
};

// Sets the parameters as a host does and gives back the values the processor now reads: a host's
// value is snapped to the parameter's step, which can move it by a rounding error.
inline void applySettings(MaravelAudioProcessor& processor, ChainSettings& settings)
{
    setParameter(processor, "drivetype", static_cast<float>(settings.driveType));
    setParameter(processor, "predrive", settings.preDrive);
    setParameter(processor, "postgain", settings.postGainDb);
    setParameter(processor, "mix", settings.mix);
    auto& state = processor.getValueTreeState();
    settings.driveType = static_cast<int>(state.getRawParameterValue("drivetype")->load());
    settings.preDrive = state.getRawParameterValue("predrive")->load();
    settings.postGainDb = state.getRawParameterValue("postgain")->load();
    settings.mix = state.getRawParameterValue("mix")->load();
}

// As a format client does: layout, rate and block size, then prepareToPlay.
inline void prepare(MaravelAudioProcessor& processor, double sampleRate, int blockSize, int numChannels)
{
    const auto set = numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add(set);
    layout.outputBuses.add(set);
    ASSERT_TRUE(processor.setBusesLayout(layout));
    processor.setRateAndBufferSizeDetails(sampleRate, blockSize);
    processor.prepareToPlay(sampleRate, blockSize);
}

// A deterministic programme-like signal: two tones and noise, different per channel.
inline juce::AudioBuffer<float> makeTestSignal(int numChannels, int numSamples, double sampleRate,
                                               float amplitude = 0.4f)
{
    juce::AudioBuffer<float> signal(numChannels, numSamples);
    juce::Random random(1234);
    for (int channel = 0; channel < numChannels; ++channel)
    {
        auto* samples = signal.getWritePointer(channel);
        for (int i = 0; i < numSamples; ++i)
        {
            const double t = static_cast<double>(i) / sampleRate;
            const double tone =
                0.6 * std::sin(2.0 * juce::MathConstants<double>::pi * (110.0 + 30.0 * channel) * t) +
                0.25 * std::sin(2.0 * juce::MathConstants<double>::pi * 2300.0 * t);
            const double noise = 0.15 * (2.0 * random.nextDouble() - 1.0);
            samples[i] = amplitude * static_cast<float>(tone + noise);
        }
    }
    return signal;
}

inline juce::AudioBuffer<float> slice(const juce::AudioBuffer<float>& source, int start, int numSamples)
{
    juce::AudioBuffer<float> block(source.getNumChannels(), numSamples);
    for (int channel = 0; channel < source.getNumChannels(); ++channel)
        block.copyFrom(channel, 0, source, channel, start, numSamples);
    return block;
}

// A NaN on either side is an infinite difference (std::max would drop it).
inline float maxAbsDifference(const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    float difference = 0.0f;
    for (int channel = 0; channel < a.getNumChannels(); ++channel)
        for (int i = 0; i < a.getNumSamples(); ++i)
        {
            const float d = std::abs(a.getSample(channel, i) - b.getSample(channel, i));
            if (!(d <= difference))
                difference = std::isnan(d) ? std::numeric_limits<float>::infinity() : d;
        }
    return difference;
}

// The chain written out from its formula, with the same first-order and second-order filters, its own
// pair of model holders and constant mix and post gains (compare it only where the processor's gain
// ramps have ended, or right after a second prepareToPlay, which snaps them).
class ReferenceChain
{
public:
    ReferenceChain(double sampleRate, int numChannels) : channels(numChannels)
    {
        // The chain's own coefficient makers (their accuracy and stability are tested on their own).
        using Coefficients = juce::dsp::IIR::Coefficients<float>;
        const auto lowPassCutoff = std::min(20000.0, 20000.0 * sampleRate / 44100.0);
        for (int channel = 0; channel < 2; ++channel)
        {
            inputHighPass[channel].coefficients =
                new Coefficients(filter_coefficients::firstOrderHighPass(sampleRate, 20.0));
            postModelHighPass[channel].coefficients =
                new Coefficients(filter_coefficients::secondOrderHighPass(sampleRate, 35.0));
            outputLowPass[channel].coefficients =
                new Coefficients(filter_coefficients::firstOrderLowPass(sampleRate, lowPassCutoff));
        }
    }

    // A load in place: the holders' state is reset by the width loaded before, then the file read.
    void loadModel(const juce::File& file)
    {
        for (auto& holder : holders)
        {
            holder.reset();
            holder.loadModelFile(file.getFullPathName().toRawUTF8());
        }
        conditioned = holders[0].inputSize != 1;
        modelLoaded = true;
        fadeBlocksRemaining = 3;
    }

    // What prepareToPlay clears.
    void clearState()
    {
        for (int channel = 0; channel < 2; ++channel)
        {
            inputHighPass[channel].reset();
            postModelHighPass[channel].reset();
            outputLowPass[channel].reset();
        }
        for (auto& holder : holders)
            holder.reset();
    }

    // One block, in the processor's stages and with their names.
    juce::AudioBuffer<float> process(const juce::AudioBuffer<float>& input, const ChainSettings& settings)
    {
        const juce::ScopedNoDenormals noDenormals; // as the processor runs its blocks
        meter.setSize(2, input.getNumSamples());
        meter.clear();

        auto wet = applyInputHighPass(input);
        if (modelLoaded)
            applyDriveAndModel(wet, settings);
        applyPostModelStage(wet);
        applyOutputLowPass(wet);
        auto output = mixDryAndWet(input, wet, settings);

        if (modelLoaded && !conditioned)
            lastPreDrive = settings.preDrive;
        lastTrim = 0.2f;
        if (fadeBlocksRemaining > 0)
            --fadeBlocksRemaining;
        return output;
    }

    // The two mixes handed to the gain-reduction analysis in the latest block: the model's input and
    // the signal after the fade, averaged over the channels (channel 0 silent without a model).
    juce::AudioBuffer<float> meter;

    bool modelLoaded = false;
    bool conditioned = false;
    int fadeBlocksRemaining = 3;
    float lastPreDrive = 0.5f;
    float lastTrim = 0.5f;

private:
    float meterScale() const { return 1.0f / static_cast<float>(channels); }

    juce::AudioBuffer<float> applyInputHighPass(const juce::AudioBuffer<float>& input)
    {
        juce::AudioBuffer<float> x(channels, input.getNumSamples());
        for (int channel = 0; channel < channels; ++channel)
            for (int i = 0; i < input.getNumSamples(); ++i)
                x.setSample(channel, i, inputHighPass[channel].processSample(input.getSample(channel, i)));
        return x;
    }

    void applyDriveAndModel(juce::AudioBuffer<float>& x, const ChainSettings& settings)
    {
        const int n = x.getNumSamples();
        const float driveStart = 2.5f * lastPreDrive;
        const float driveEnd = 2.5f * settings.preDrive;
        for (int channel = 0; channel < channels; ++channel)
        {
            auto* samples = x.getWritePointer(channel);
            // A linear ramp as buffers apply it: the step added sample by sample.
            float drive = conditioned ? 1.5f : driveStart;
            const float driveStep = conditioned ? 0.0f : (driveEnd - driveStart) / static_cast<float>(n);
            for (int i = 0; i < n; ++i)
            {
                samples[i] *= drive;
                drive += driveStep;
            }
            for (int i = 0; i < n; ++i)
                meter.addSample(0, i, meterScale() * samples[i]);
            if (conditioned)
                holders[static_cast<size_t>(channel)].processWithParameter(samples, settings.preDrive,
                                                                           samples, n);
            else
                holders[static_cast<size_t>(channel)].process(samples, samples, n);
        }
    }

    // The 35 Hz high-pass, the trim ramp and the fade after a load.
    void applyPostModelStage(juce::AudioBuffer<float>& x)
    {
        const int n = x.getNumSamples();
        for (int channel = 0; channel < channels; ++channel)
        {
            float trim = lastTrim;
            const float trimStep = (0.2f - lastTrim) / static_cast<float>(n);
            for (int i = 0; i < n; ++i)
            {
                const float progress = static_cast<float>(i) / static_cast<float>(n);
                float y = postModelHighPass[channel].processSample(x.getSample(channel, i));
                y *= trim;
                trim += trimStep;
                if (fadeBlocksRemaining >= 3)
                    y = 0.0f;
                else if (fadeBlocksRemaining == 2)
                    y *= 0.1f * progress;
                else if (fadeBlocksRemaining == 1)
                    y *= 0.1f + 0.1f * progress;
                meter.addSample(1, i, meterScale() * y);
                x.setSample(channel, i, y);
            }
        }
    }

    void applyOutputLowPass(juce::AudioBuffer<float>& x)
    {
        for (int channel = 0; channel < channels; ++channel)
            for (int i = 0; i < x.getNumSamples(); ++i)
                x.setSample(channel, i, outputLowPass[channel].processSample(x.getSample(channel, i)));
    }

    juce::AudioBuffer<float> mixDryAndWet(const juce::AudioBuffer<float>& input,
                                          const juce::AudioBuffer<float>& x,
                                          const ChainSettings& settings) const
    {
        const float wet = settings.mix / 100.0f;
        const float dry = 1.0f - wet;
        const float offset = driveTypeTable()[static_cast<size_t>(settings.driveType)].postGainOffsetDb;
        const float post = std::pow(10.0f, (settings.postGainDb + 9.0f + offset) / 20.0f);
        juce::AudioBuffer<float> output(channels, x.getNumSamples());
        for (int channel = 0; channel < channels; ++channel)
            for (int i = 0; i < x.getNumSamples(); ++i)
                output.setSample(channel, i,
                                 wet * post * x.getSample(channel, i) + dry * input.getSample(channel, i));
        return output;
    }

    int channels;
    std::array<juce::dsp::IIR::Filter<float>, 2> inputHighPass, postModelHighPass, outputLowPass;
    std::array<LstmModelHolder, 2> holders;
};

// The processor is a large object (two model holders); tests keep it on the heap, as hosts do.
inline std::unique_ptr<MaravelAudioProcessor> makeProcessor()
{
    return std::make_unique<MaravelAudioProcessor>();
}
} // namespace krs::test
