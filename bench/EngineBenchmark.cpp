// One network step per compiled path (widths 1 and 2), the activations of one row per path, and the
// model holder (on the path chosen at start-up) over a 512-sample block.
#include "LstmKernels.h"
#include "LstmModelHolder.h"
#include "RandomNetworkWeights.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstddef>
#include <memory>
#include <random>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;

template <int N>
void fillRandom(LstmNetwork<N>& network, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> weight(-0.3f, 0.3f);
    fillWeights(network, [&] { return weight(random); });
}

// per_sample: time per sample (printed with its unit, e.g. 250ns). realtime_48k: how many times
// faster than real time at 48 kHz mono (Google Benchmark prints any rate with "/s" after it).
void addCounters(benchmark::State& state, double samplesPerIteration)
{
    const double samples = samplesPerIteration * static_cast<double>(state.iterations());
    state.counters["per_sample"] =
        benchmark::Counter(samples, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["realtime_48k"] = benchmark::Counter(samples / sampleRate, benchmark::Counter::kIsRate);
}

template <int N>
void networkStep(benchmark::State& state, LstmKernelPath path)
{
    const LstmKernels* kernels = compiledLstmKernels(path);
    if (kernels == nullptr || !cpuRunsLstmKernels(path))
    {
        state.SkipWithError("path not compiled in or not supported by this CPU");
        return;
    }
    auto network = std::make_unique<LstmNetwork<N>>();
    fillRandom(*network, 42);
    float phase = 0.0f;
    for (auto _ : state)
    {
        phase += 0.01f;
        const float x = phase - std::floor(phase);
        for (int k = 0; k < 4; ++k)
            network->inputVector[k] = (N == 1 || k < N) ? x : 0.0f;
        benchmark::DoNotOptimize(kernels->step<N>(*network));
    }
    addCounters(state, 1.0);
}

// One row of 40 sigmoids and 40 tanhs: the activations' share of a step (a step has 120 and 80).
void activationRow(benchmark::State& state, LstmKernelPath path)
{
    const LstmKernels* kernels = compiledLstmKernels(path);
    if (kernels == nullptr || !cpuRunsLstmKernels(path))
    {
        state.SkipWithError("path not compiled in or not supported by this CPU");
        return;
    }
    alignas(64) float in[40];
    alignas(64) float sigmoids[40];
    alignas(64) float tanhs[40];
    for (int i = 0; i < 40; ++i)
        in[i] = static_cast<float>(i) * 0.1f - 2.0f;
    for (auto _ : state)
    {
        kernels->activateRow(in, sigmoids, tanhs);
        benchmark::ClobberMemory();
    }
}

void stepWidth1(benchmark::State& state, LstmKernelPath path)
{
    networkStep<1>(state, path);
}
void stepWidth2(benchmark::State& state, LstmKernelPath path)
{
    networkStep<2>(state, path);
}

void holderBlock(benchmark::State& state)
{
    auto holder = std::make_unique<LstmModelHolder>();
    fillRandom(holder->network1, 7);
    std::vector<float> block(512);
    std::mt19937 random(3);
    std::uniform_real_distribution<float> signal(-0.5f, 0.5f);
    for (auto _ : state)
    {
        state.PauseTiming();
        for (float& x : block)
            x = signal(random);
        state.ResumeTiming();
        holder->process(block.data(), block.data(), static_cast<int>(block.size()));
        benchmark::ClobberMemory();
    }
    state.SetLabel(activeLstmKernels().name);
    addCounters(state, static_cast<double>(block.size()));
}

// One channel of the processor's holders, laid out as it keeps them (two side by side), on one path:
// both channels must cost the same. Holders that are not a whole number of cache lines long put one
// channel's 8-lane loads across cache-line boundaries.
void holderChannel(benchmark::State& state, LstmKernelPath path)
{
    const LstmKernels* kernels = compiledLstmKernels(path);
    if (kernels == nullptr || !cpuRunsLstmKernels(path))
    {
        state.SkipWithError("path not compiled in or not supported by this CPU");
        return;
    }
    auto holders = std::make_unique<std::array<LstmModelHolder, 2>>();
    auto& network = (*holders)[static_cast<std::size_t>(state.range(0))].network1;
    fillRandom(network, 11);
    std::vector<float> block(512);
    std::mt19937 random(3);
    std::uniform_real_distribution<float> signal(-0.5f, 0.5f);
    for (float& x : block)
        x = signal(random);
    for (auto _ : state)
    {
        for (const float x : block)
        {
            for (float& lane : network.inputVector)
                lane = x;
            benchmark::DoNotOptimize(kernels->step<1>(network));
        }
    }
    addCounters(state, static_cast<double>(block.size()));
}

BENCHMARK_CAPTURE(holderChannel, sse2, LstmKernelPath::sse2)->Arg(0)->Arg(1);
BENCHMARK_CAPTURE(holderChannel, avx2, LstmKernelPath::avx2)->Arg(0)->Arg(1);
BENCHMARK_CAPTURE(stepWidth1, portable, LstmKernelPath::portable);
BENCHMARK_CAPTURE(stepWidth1, sse2, LstmKernelPath::sse2);
BENCHMARK_CAPTURE(stepWidth1, avx2, LstmKernelPath::avx2);
BENCHMARK_CAPTURE(stepWidth1, avx512, LstmKernelPath::avx512);
BENCHMARK_CAPTURE(stepWidth2, portable, LstmKernelPath::portable);
BENCHMARK_CAPTURE(stepWidth2, sse2, LstmKernelPath::sse2);
BENCHMARK_CAPTURE(stepWidth2, avx2, LstmKernelPath::avx2);
BENCHMARK_CAPTURE(stepWidth2, avx512, LstmKernelPath::avx512);
BENCHMARK_CAPTURE(activationRow, portable, LstmKernelPath::portable);
BENCHMARK_CAPTURE(activationRow, sse2, LstmKernelPath::sse2);
BENCHMARK_CAPTURE(activationRow, avx2, LstmKernelPath::avx2);
BENCHMARK_CAPTURE(activationRow, avx512, LstmKernelPath::avx512);
BENCHMARK(holderBlock);
} // namespace
