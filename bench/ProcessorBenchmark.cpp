// MaravelAudioProcessor::processBlock, stereo at 48 kHz: the steady-state cost per second of audio and
// the cost of the blocks that load a model (a change, the first block, a failing file's retry, a
// rewritten file). HOME is pointed at a temporary folder, so the model
// files go there. Build with the `release` preset and pin to one core, e.g.
// `taskset -c 3 build/release/bench/krs_processor_bench`.

#include "MaravelAudioProcessor.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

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
BENCHMARK(BM_ProcessBlockSteadyState)
    ->Arg(64)
    ->Arg(128)
    ->Arg(256)
    ->Arg(512)
    ->Arg(2048)
    ->Unit(benchmark::kMicrosecond);

// Each timed block is measured on its own; the counters give the median and the largest of them, in
// milliseconds (a host's deadline is missed by the largest, not by the mean).
class BlockTimes
{
public:
    template <typename Process>
    void time(benchmark::State& state, Process&& process)
    {
        state.SetIterationTime(measure(process));
    }

    // A block timed without counting as the benchmark's iteration (a reference block).
    template <typename Process>
    double measure(Process&& process)
    {
        const auto start = std::chrono::steady_clock::now();
        process();
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        seconds.push_back(elapsed.count());
        return elapsed.count();
    }

    void report(benchmark::State& state, const std::string& prefix = "")
    {
        if (seconds.empty())
            return;
        std::sort(seconds.begin(), seconds.end());
        state.counters[prefix + "median_ms"] = 1000.0 * seconds[seconds.size() / 2];
        state.counters[prefix + "max_ms"] = 1000.0 * seconds.back();
    }

private:
    std::vector<double> seconds;
};

constexpr int timedSwitches = 120;

juce::File modelFile(int modelIndex)
{
    return juce::File::getSpecialLocation(juce::File::userDocumentsDirectory)
        .getChildFile("krs0" + juce::String(modelIndex + 1) + ".json");
}

void playBlocks(MaravelAudioProcessor& processor, const juce::AudioBuffer<float>& input,
                juce::AudioBuffer<float>& block, int count)
{
    juce::MidiBuffer midi;
    for (int i = 0; i < count; ++i)
    {
        block.makeCopyOf(input, true);
        processor.processBlock(block, midi);
    }
}

// The block that sees a drive-type change loads the new model into both channels on the audio
// thread. A few ordinary blocks run between two changes, as when a user turns the switch; the last
// one before each change is timed too (counters ordinary_*), side by side under the same load.
void BM_ProcessBlockThatChangesTheModel(benchmark::State& state)
{
    const auto blockSize = static_cast<int>(state.range(0));
    auto processor = makePreparedProcessor(blockSize);
    juce::AudioBuffer<float> input(2, blockSize);
    fillSignal(input);
    juce::AudioBuffer<float> block(2, blockSize);
    juce::MidiBuffer midi;
    playBlocks(*processor, input, block, 8);

    BlockTimes times;
    BlockTimes ordinary;
    int driveType = 0;
    for (auto _ : state)
    {
        playBlocks(*processor, input, block, 3);
        block.makeCopyOf(input, true);
        ordinary.measure([&] { processor->processBlock(block, midi); });
        driveType = (driveType + 1) % MaravelAudioProcessor::numModels;
        setParameter(*processor, "drivetype", static_cast<float>(driveType));
        block.makeCopyOf(input, true);
        times.time(state, [&] { processor->processBlock(block, midi); });
        benchmark::DoNotOptimize(block.getReadPointer(0));
    }
    times.report(state);
    ordinary.report(state, "ordinary_");
}
BENCHMARK(BM_ProcessBlockThatChangesTheModel)
    ->Arg(64)
    ->Arg(128)
    ->Arg(256)
    ->Arg(512)
    ->Iterations(timedSwitches)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The first block after prepareToPlay loads the drive type's model, on a fresh processor each time.
void BM_FirstBlockAfterPrepare(benchmark::State& state)
{
    const auto blockSize = static_cast<int>(state.range(0));
    juce::AudioBuffer<float> input(2, blockSize);
    fillSignal(input);
    juce::AudioBuffer<float> block(2, blockSize);
    juce::MidiBuffer midi;
    BlockTimes times;
    for (auto _ : state)
    {
        auto processor = makePreparedProcessor(blockSize);
        block.makeCopyOf(input, true);
        times.time(state, [&] { processor->processBlock(block, midi); });
        benchmark::DoNotOptimize(block.getReadPointer(0));
    }
    times.report(state);
}
BENCHMARK(BM_FirstBlockAfterPrepare)
    ->Arg(64)
    ->Iterations(timedSwitches)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// A model file that does not load: every block tries it again (nothing is recorded for a failure).
void BM_BlockRetryingAFailingModelFile(benchmark::State& state)
{
    const auto blockSize = static_cast<int>(state.range(0));
    auto processor = makePreparedProcessor(blockSize);
    juce::AudioBuffer<float> input(2, blockSize);
    fillSignal(input);
    juce::AudioBuffer<float> block(2, blockSize);
    juce::MidiBuffer midi;
    playBlocks(*processor, input, block, 8);

    // Drive type 2 reads model 3: the shipped document cut in half, so it fails at the end.
    juce::MemoryBlock document;
    modelFile(3).loadFileAsData(document);
    modelFile(3).replaceWithData(document.getData(), document.getSize() / 2);
    setParameter(*processor, "drivetype", 2.0f);
    playBlocks(*processor, input, block, 1); // the first try parses it

    BlockTimes times;
    for (auto _ : state)
    {
        block.makeCopyOf(input, true);
        times.time(state, [&] { processor->processBlock(block, midi); });
        benchmark::DoNotOptimize(block.getReadPointer(0));
    }
    times.report(state);
    modelFile(3).replaceWithData(document.getData(), document.getSize());
}
BENCHMARK(BM_BlockRetryingAFailingModelFile)
    ->Arg(64)
    ->Iterations(timedSwitches)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The rare case: the file holds bytes never parsed (rewritten by another version of the plug-in, or
// by hand), so the block that changes to it parses them, once for both channels.
void BM_ProcessBlockThatChangesToARewrittenFile(benchmark::State& state)
{
    const auto blockSize = static_cast<int>(state.range(0));
    auto processor = makePreparedProcessor(blockSize);
    juce::AudioBuffer<float> input(2, blockSize);
    fillSignal(input);
    juce::AudioBuffer<float> block(2, blockSize);
    juce::MidiBuffer midi;
    playBlocks(*processor, input, block, 8);

    juce::MemoryBlock document;
    modelFile(3).loadFileAsData(document);
    BlockTimes times;
    int rewrite = 0;
    for (auto _ : state)
    {
        setParameter(*processor, "drivetype", 0.0f);
        playBlocks(*processor, input, block, 2);
        // Trailing blanks make new bytes that load the same weights.
        juce::MemoryBlock changed(document);
        changed.append("          ", static_cast<size_t>(1 + rewrite++ % 8));
        modelFile(3).replaceWithData(changed.getData(), changed.getSize());
        setParameter(*processor, "drivetype", 2.0f);
        block.makeCopyOf(input, true);
        times.time(state, [&] { processor->processBlock(block, midi); });
        benchmark::DoNotOptimize(block.getReadPointer(0));
    }
    times.report(state);
    modelFile(3).replaceWithData(document.getData(), document.getSize());
}
BENCHMARK(BM_ProcessBlockThatChangesToARewrittenFile)
    ->Arg(64)
    ->Iterations(timedSwitches)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
} // namespace
