// main() for the benchmarks of JUCE code: the documents folder is a temporary one (the model files,
// presets and settings go there) and JUCE is initialised without a display.

#include "SandboxHome.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

int main(int argc, char** argv)
{
    const auto home = krs::test::makeSandboxHome();
    if (home.empty())
        return 2;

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
