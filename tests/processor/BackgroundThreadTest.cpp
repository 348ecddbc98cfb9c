// The shared "Audio UI Background Thread": registration, its lifetime, analysis on the worker while an
// audio thread pushes, and the control operations racing each other. Also run under ThreadSanitizer.

#include "GainReductionMeter.h"
#include "RecordingTask.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <thread>

namespace
{
using krs::test::RecordingTask;
using SharedThread = background_task_detail::TimeSliceBackgroundTask::TimeSliceThread;

bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 10000)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// How many holders the process's shared thread has; 1 means only this probe, so the thread that
// the tasks shared has been deleted (and the probe made a fresh one).
int sharedThreadHolders()
{
    juce::SharedResourcePointer<SharedThread> probe;
    return probe.getReferenceCount();
}

TEST(BackgroundThread, TwoTasksShareOneThreadStartedByTheFirstAndStoppedWithTheLast)
{
    ASSERT_EQ(sharedThreadHolders(), 1);
    auto first = std::make_unique<RecordingTask>(64);
    auto second = std::make_unique<RecordingTask>(64);
    auto* thread = first->registeredThread;

    EXPECT_EQ(second->registeredThread, thread);
    EXPECT_EQ(thread->getThreadName(), "Audio UI Background Thread");
    EXPECT_EQ(first->sharedThread.getReferenceCount(), 2);
    EXPECT_FALSE(thread->isThreadRunning()); // constructing a task does not start it

    first->prepare(48000.0, 128, 2);
    second->prepare(48000.0, 128, 2);
    EXPECT_FALSE(thread->isThreadRunning());

    first->setShouldBeRunning(true);
    EXPECT_TRUE(thread->isThreadRunning());
    second->setShouldBeRunning(true);
    EXPECT_EQ(thread->getNumClients(), 2);
    EXPECT_TRUE(waitUntil([&] { return first->runs.load() > 0 && second->runs.load() > 0; }));

    first->setShouldBeRunning(false);
    EXPECT_FALSE(first->isRegisteredWithThread());
    EXPECT_TRUE(thread->isThreadRunning());
    first->setShouldBeRunning(false); // not registered: only the flag
    EXPECT_TRUE(thread->isThreadRunning());

    second->setShouldBeRunning(false);
    EXPECT_FALSE(thread->isThreadRunning());
    EXPECT_EQ(thread->getNumClients(), 0);

    // No analysis runs once the tasks have left.
    const int runsAfterLeaving = first->runs.load() + second->runs.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(first->runs.load() + second->runs.load(), runsAfterLeaving);

    // Destroying a task still registered takes it off the thread; the last one deletes the thread.
    second->setShouldBeRunning(true);
    first.reset();
    EXPECT_TRUE(thread->isThreadRunning());
    EXPECT_EQ(second->sharedThread.getReferenceCount(), 1);
    second.reset();
    EXPECT_EQ(sharedThreadHolders(), 1);
}

TEST(BackgroundThread, RunningWantedBeforePrepareRegistersOnPrepare)
{
    RecordingTask task(64);
    task.setShouldBeRunning(true);
    EXPECT_FALSE(task.isRegisteredWithThread());
    EXPECT_FALSE(task.registeredThread->isThreadRunning());

    task.prepare(48000.0, 128, 2);
    EXPECT_TRUE(task.isRegisteredWithThread());
    EXPECT_TRUE(task.registeredThread->isThreadRunning());
    EXPECT_TRUE(waitUntil([&] { return task.runs.load() > 0; }));

    task.setShouldBeRunning(false);
    EXPECT_FALSE(task.registeredThread->isThreadRunning());
}

TEST(BackgroundThread, PrepareOnARunningTaskLeavesTheThreadAndRejoins)
{
    RecordingTask task(64);
    task.prepare(48000.0, 128, 2);
    task.setShouldBeRunning(true);
    ASSERT_TRUE(waitUntil([&] { return task.runs.load() > 0; }));

    task.threadRanDuringPrepare = false;
    task.registeredDuringPrepare = false;
    task.prepare(44100.0, 256, 2);

    // While the task rebuilt its buffers it was off the thread, and the thread (its only client
    // gone) was stopped; afterwards both are back.
    EXPECT_FALSE(task.registeredDuringPrepare);
    EXPECT_FALSE(task.threadRanDuringPrepare);
    EXPECT_TRUE(task.isRegisteredWithThread());
    EXPECT_TRUE(task.registeredThread->isThreadRunning());
    const int runsAfterPrepare = task.runs.load();
    EXPECT_TRUE(waitUntil([&] { return task.runs.load() > runsAfterPrepare; }));
    EXPECT_EQ(task.wrongWindows.load(), 0);
}

TEST(BackgroundThread, AnalysisOnTheWorkerFollowsWhatTheAudioThreadPushes)
{
    GainReductionMeter::BackgroundTask task;
    task.setShouldBeRunning(true);
    task.prepare(48000.0, 512, 2);
    task.reset();

    std::atomic<bool> stop{false};
    std::thread audio(
        [&]
        {
            juce::AudioBuffer<float> block(2, 512);
            juce::FloatVectorOperations::fill(block.getWritePointer(0), 1.0f, 512);
            juce::FloatVectorOperations::fill(block.getWritePointer(1), 0.5f, 512);
            while (!stop.load())
            {
                task.pushSamples(block);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });

    const bool settled = waitUntil([&] { return std::abs(task.getGainReductionDb() + 6.0206f) < 0.01f; });
    task.setShouldBeRunning(false);
    stop.store(true);
    audio.join();

    EXPECT_TRUE(settled) << "last value " << task.getGainReductionDb();
    EXPECT_FALSE(task.registeredThread->isThreadRunning());
}

// One task is prepared over and over on an "audio" thread (as during a re-preparation) while the
// message thread switches it on and off, and a second task joins and leaves from a third thread.
// A registration in the middle of a prepare would run the analysis on buffers being rebuilt:
// ThreadSanitizer reports that, and the window would not have the prepared length.
TEST(BackgroundThread, ControlOperationsRacingFromThreeThreadsStayConsistent)
{
    RecordingTask task(64);
    RecordingTask other(32);
    task.recordWindows = false;
    other.recordWindows = false;
    other.prepare(48000.0, 64, 2);

    std::atomic<bool> stop{false};
    std::atomic<int> preparations{0};

    std::thread audio(
        [&]
        {
            juce::AudioBuffer<float> block(2, 256);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 256; ++i)
                    block.setSample(c, i, static_cast<float>(i) / 256.0f);

            for (int i = 0; !stop.load(); ++i)
            {
                const int samplesPerBlock = 32 << (i % 4);
                task.windowLength = 16 << (i % 3);
                task.prepare(48000.0, samplesPerBlock, 1 + i % 2);
                task.reset();
                juce::AudioBuffer<float> view(block.getArrayOfWritePointers(), 2, samplesPerBlock);
                for (int k = 0; k < 8; ++k)
                    task.pushSamples(view);
                preparations.fetch_add(1);
            }
        });

    std::thread third(
        [&]
        {
            for (int i = 0; !stop.load(); ++i)
            {
                other.setShouldBeRunning(i % 2 == 0);
                std::this_thread::yield();
            }
        });

    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
    for (int i = 0; std::chrono::steady_clock::now() < end; ++i)
    {
        task.setShouldBeRunning(i % 2 == 0);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }

    stop.store(true);
    audio.join();
    third.join();

    EXPECT_GT(preparations.load(), 10);
    EXPECT_GT(task.runs.load(), 0);
    EXPECT_EQ(task.wrongWindows.load(), 0);
    EXPECT_EQ(other.wrongWindows.load(), 0);

    // Whatever the interleaving, the state afterwards follows the last wishes.
    other.setShouldBeRunning(false);
    task.setShouldBeRunning(true);
    EXPECT_TRUE(task.isRegisteredWithThread());
    EXPECT_TRUE(task.registeredThread->isThreadRunning());
    const int runs = task.runs.load();
    EXPECT_TRUE(waitUntil([&] { return task.runs.load() > runs; }));

    task.setShouldBeRunning(false);
    EXPECT_FALSE(task.registeredThread->isThreadRunning());
    EXPECT_EQ(task.registeredThread->getNumClients(), 0);
}
} // namespace
