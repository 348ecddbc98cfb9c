// The audio side of the task (pushSamples) and the worker's copy and analysis allocate nothing once
// the task is prepared.

#include "AllocationCounter.h"
#include "GainReductionMeter.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
TEST(BackgroundTaskAllocations, CounterSeesOperatorNewAndJuceBuffers)
{
    const long before = krs::test::allocationsOnThisThread();
    {
        const auto number = std::make_unique<int>(1);
        const juce::AudioBuffer<float> buffer(2, 64); // malloc through JUCE's HeapBlock
    }
    EXPECT_EQ(krs::test::allocationsOnThisThread() - before, 2);
}

TEST(BackgroundTaskAllocations, PushesAndAnalysesAllocateNothing)
{
    GainReductionMeter::BackgroundTask task;
    task.prepare(48000.0, 512, 2);
    task.reset();

    juce::AudioBuffer<float> stereo(2, 512);
    juce::AudioBuffer<float> wide(4, 512);
    juce::AudioBuffer<float> mono(1, 300);
    juce::AudioBuffer<float> overLong(2, 5000); // longer than the 3840-sample ring
    for (auto* buffer : {&stereo, &wide, &mono, &overLong})
        for (int c = 0; c < buffer->getNumChannels(); ++c)
            juce::FloatVectorOperations::fill(buffer->getWritePointer(c), 0.25f * static_cast<float>(c + 1),
                                              buffer->getNumSamples());
    juce::AudioBuffer<float> empty(2, 0);

    const long before = krs::test::allocationsOnThisThread();
    for (int block = 0; block < 50; ++block) // wraps the ring many times
    {
        task.pushSamples(stereo);
        task.performTask();
    }
    for (const auto* buffer : {&wide, &mono, &overLong, &empty})
    {
        task.pushSamples(*buffer);
        task.performTask();
    }
    EXPECT_EQ(krs::test::allocationsOnThisThread() - before, 0);
    EXPECT_NE(task.getGainReductionDb(), 0.0f); // the analysis did run
}
} // namespace
