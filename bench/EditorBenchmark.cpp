// The editor on the message thread: opening it (with the decoded strips still in JUCE's image cache,
// and from a cold cache), one repaint of the moving meter at scale 0.5 and 1.0 (the share of one
// core at the meter's 50 Hz), and the resident memory with 0, 1 and 2 editors open. Build with the
// `release` preset, e.g. `taskset -c 3 build/release/bench/krs_editor_bench`.

#include "MaravelAudioProcessor.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <fstream>
#include <memory>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;

std::unique_ptr<MaravelAudioProcessor> makePreparedProcessor()
{
    auto processor = std::make_unique<MaravelAudioProcessor>();
    processor->setRateAndBufferSizeDetails(sampleRate, 512);
    processor->prepareToPlay(sampleRate, 512);
    return processor;
}

struct EditorDeleter
{
    MaravelAudioProcessor& processor;
    void operator()(juce::AudioProcessorEditor* editor) const
    {
        processor.editorBeingDeleted(editor);
        delete editor;
    }
};
using OpenEditor = std::unique_ptr<juce::AudioProcessorEditor, EditorDeleter>;

OpenEditor openEditor(MaravelAudioProcessor& processor)
{
    return OpenEditor(processor.createEditorIfNeeded(), EditorDeleter{processor});
}

double residentMegabytes()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

void BM_EditorOpensWithWarmImageCache(benchmark::State& state)
{
    auto processor = makePreparedProcessor();
    openEditor(*processor).reset(); // decodes the strips once
    for (auto _ : state)
    {
        auto editor = openEditor(*processor);
        benchmark::DoNotOptimize(editor.get());
    }
}
BENCHMARK(BM_EditorOpensWithWarmImageCache)->Unit(benchmark::kMillisecond);

void BM_EditorOpensWithColdImageCache(benchmark::State& state)
{
    auto processor = makePreparedProcessor();
    for (auto _ : state)
    {
        state.PauseTiming();
        juce::ImageCache::releaseUnusedImages();
        state.ResumeTiming();
        auto editor = openEditor(*processor);
        benchmark::DoNotOptimize(editor.get());
    }
}
BENCHMARK(BM_EditorOpensWithColdImageCache)->Unit(benchmark::kMillisecond)->Iterations(5);

// What one meter repaint costs: the background under the meter, then the meter's frame. The counter
// is the share of one core at the meter's 50 repaints a second.
void BM_MeterRepaint(benchmark::State& state)
{
    const int width = static_cast<int>(state.range(0));
    auto processor = makePreparedProcessor();
    auto editor = openEditor(*processor);
    editor->setSize(width, width * 800 / 2043);
    const float scale = static_cast<float>(width) / 2043.0f;
    const auto meterArea = juce::Rectangle<float>(790, 228, 539, 261) * scale;

    juce::Image canvas(juce::Image::RGB, editor->getWidth(), editor->getHeight(), true);
    float gainReduction = -3.0f;
    for (auto _ : state)
    {
        // A new value every paint keeps the needle moving.
        gainReduction = gainReduction < -15.0f ? -3.0f : gainReduction - 0.37f;
        processor->gainReductionTask.gainReductionDb.store(gainReduction);
        juce::Graphics g(canvas);
        g.reduceClipRegion(meterArea.getSmallestIntegerContainer());
        editor->paintEntireComponent(g, false);
    }
    state.counters["core_share_at_50Hz"] =
        benchmark::Counter(static_cast<double>(state.iterations()) / 50.0,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_MeterRepaint)->Arg(1021)->Arg(2043)->Unit(benchmark::kMillisecond);

void BM_ResidentMemoryWithEditorsOpen(benchmark::State& state)
{
    const auto editors = static_cast<size_t>(state.range(0));
    std::vector<std::unique_ptr<MaravelAudioProcessor>> processors;
    std::vector<OpenEditor> open;
    for (auto _ : state)
    {
        processors.clear();
        juce::ImageCache::releaseUnusedImages();
        for (size_t i = 0; i < 2; ++i)
            processors.push_back(makePreparedProcessor());
        for (size_t i = 0; i < editors; ++i)
            open.push_back(openEditor(*processors[i]));
        state.counters["resident_MB"] = residentMegabytes();
        open.clear();
    }
}
BENCHMARK(BM_ResidentMemoryWithEditorsOpen)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
} // namespace
