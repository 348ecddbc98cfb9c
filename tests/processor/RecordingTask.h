#pragma once

#include "AudioUIBackgroundTask.h"
#include "TimeSliceBackgroundTask.h"

#include <atomic>

namespace krs::test
{
// A background task with a fixed window length that keeps a copy of the last window it analysed.
// Its windows are read only by the thread that drives it; threaded tests use the counters.
struct RecordingTask : AudioUIBackgroundTask<background_task_detail::TimeSliceBackgroundTask>
{
    explicit RecordingTask(int windowLengthToUse, int intervalToUse = 1)
        : windowLength(windowLengthToUse), interval(intervalToUse)
    {
    }

    ~RecordingTask() override { unregisterFromThread(); }

    void prepareTask(double, int, int& windowLengthOut, int& intervalOut) override
    {
        windowLengthOut = windowLength;
        intervalOut = interval;
        preparedWindowLength = windowLength;
        threadRanDuringPrepare = threadRanDuringPrepare || registeredThread->isThreadRunning();
        registeredDuringPrepare = registeredDuringPrepare || isRegisteredWithThread();
    }

    void runTask(const juce::AudioBuffer<float>& window) override
    {
        if (window.getNumSamples() != preparedWindowLength)
            wrongWindows.fetch_add(1);
        if (recordWindows)
            lastWindow.makeCopyOf(window);
        runs.fetch_add(1);
    }

    // Set before prepare: the window length and interval the next prepare uses.
    int windowLength;
    int interval;
    bool recordWindows = true;

    int preparedWindowLength = -1;
    bool threadRanDuringPrepare = false;
    bool registeredDuringPrepare = false;
    juce::AudioBuffer<float> lastWindow;
    std::atomic<int> runs{0};
    std::atomic<int> wrongWindows{0};
};
} // namespace krs::test
