// MaravelAudioProcessor::processBlock, stereo at 48 kHz: the steady-state cost per second of audio and
// the cost of the block that changes the model. HOME is pointed at a temporary folder, so the model
// files go there. Build with the `release` preset and pin to one core, e.g.
// `taskset -c 3 build/release/bench/krs_processor_bench`.

#include "MaravelAudioProcessor.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <cmath>
#include <cstdlib>
#include <memory>

namespace
{
constexpr double sampleRate = 48000.0;

void setParameter(MaravelAudioProcessor& processor, const char* id, float value)
{
    auto* parameter = processor.getValueTreeState().getParameter(id);
    parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
}

std::unique_ptr<MaravelAudioProcessor> makePreparedProcessor(int blockSize)
{
    auto processor = std::make_unique<MaravelAudioProcessor>();
    processor->setRateAndBufferSizeDetails(sampleRate, blockSize);
    processor->prepareToPlay(sampleRate, blockSize);
    return processor;
}

void fillSignal(juce::AudioBuffer<float>& buffer)
{
    juce::Random random(7);
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample(
                channel, i,
                0.3f * std::sin(0.01f * static_cast<float>(i) * static_cast<float>(channel + 1)) +
                    0.05f * (random.nextFloat() - 0.5f));
}

// Steady state: model loaded, fade over, gain ramps ended. The counter is CPU seconds per second of
// audio (0.03 = 3 % of one core).
void BM_ProcessBlockSteadyState(benchmark::State& state)
{
    const auto blockSize = static_cast<int>(state.range(0));
    auto processor = makePreparedProcessor(blockSize);
    juce::AudioBuffer<float> input(2, blockSize);
    fillSignal(input);
    juce::AudioBuffer<float> block(2, blockSize);
    juce::MidiBuffer midi;
    for (int i = 0; i < static_cast<int>(sampleRate) / blockSize + 8; ++i)
    {
        block.makeCopyOf(input, true);
        processor->processBlock(block, midi);
    }

    for (auto _ : state)
    {
        for (int channel = 0; channel < 2; ++channel)
            block.copyFrom(channel, 0, input, channel, 0, blockSize);
        processor->processBlock(block, midi);
        benchmark::DoNotOptimize(block.getReadPointer(0));
    }
    state.counters["cpu_per_audio_second"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * blockSize / sampleRate,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ProcessBlockSteadyState)->Arg(64)->Arg(512)->Arg(2048)->Unit(benchmark::kMicrosecond);

// The block that sees a drive-type change: it loads the new model into both channels (file read and
// JSON parse for each holder) on the audio thread.
void BM_ProcessBlockThatChangesTheModel(benchmark::State& state)
{
    const auto blockSize = static_cast<int>(state.range(0));
    auto processor = makePreparedProcessor(blockSize);
    juce::AudioBuffer<float> input(2, blockSize);
    fillSignal(input);
    juce::AudioBuffer<float> block(2, blockSize);
    juce::MidiBuffer midi;
    block.makeCopyOf(input, true);
    processor->processBlock(block, midi);

    int driveType = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        driveType = (driveType + 1) % MaravelAudioProcessor::numModels;
        setParameter(*processor, "drivetype", static_cast<float>(driveType));
        for (int channel = 0; channel < 2; ++channel)
            block.copyFrom(channel, 0, input, channel, 0, blockSize);
        state.ResumeTiming();
        processor->processBlock(block, midi);
        benchmark::DoNotOptimize(block.getReadPointer(0));
    }
}
BENCHMARK(BM_ProcessBlockThatChangesTheModel)->Arg(512)->Unit(benchmark::kMillisecond);

// What bounds a model change: one holder reading one model file (a change reads it for each channel).
void BM_OneHolderLoadsAModelFile(benchmark::State& state)
{
    const MaravelAudioProcessor processor; // writes the model files
    const auto path = juce::File::getSpecialLocation(juce::File::userDocumentsDirectory)
                          .getChildFile("krs06.json")
                          .getFullPathName();
    auto holder = std::make_unique<LstmModelHolder>();
    for (auto _ : state)
    {
        holder->reset();
        holder->loadModelFile(path.toRawUTF8());
        benchmark::DoNotOptimize(holder.get());
    }
}
BENCHMARK(BM_OneHolderLoadsAModelFile)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    char home[] = "/tmp/krs6x-bench-home-XXXXXX";
    if (mkdtemp(home) == nullptr)
        return 2;
    setenv("HOME", home, 1);

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        benchmark::Initialize(&argc, argv);
        if (benchmark::ReportUnrecognizedArguments(argc, argv))
            result = 1;
        else
            benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
    }
    juce::File(home).deleteRecursively();
    return result;
}
