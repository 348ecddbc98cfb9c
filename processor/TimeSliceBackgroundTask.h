#pragma once

#include <juce_core/juce_core.h>

#include <mutex>

namespace background_task_detail
{
// Schedules an audio-to-UI task on the one worker thread that every task of the process shares.
// The thread object lives exactly as long as at least one task exists; it runs only while at least
// one task is registered with it.
struct TimeSliceBackgroundTask : public juce::TimeSliceClient
{
    struct TimeSliceThread : public juce::TimeSliceThread
    {
        TimeSliceThread();

        // Held across "add client, start thread" and "remove client, stop thread when idle", so
        // that two tasks joining and leaving from different threads cannot leave a client on a
        // stopped thread or stop the thread under a newly registered client.
        std::mutex registrationMutex;
    };

    TimeSliceBackgroundTask();
    ~TimeSliceBackgroundTask() override;

    int useTimeSlice() override;
    virtual int performTask() = 0;

    bool isRegisteredWithThread() const;

    juce::SharedResourcePointer<TimeSliceThread> sharedThread;
    TimeSliceThread* registeredThread;

protected:
    // Adds the task to the thread with no delay and starts the thread when it is not running.
    void registerWithThread();
    // When registered: removes the task (this waits until the thread is outside its callback) and
    // stops the thread, waiting for it to end, when no client is left.
    void unregisterFromThread();

private:
    bool isRegisteredLocked() const;

    JUCE_DECLARE_NON_COPYABLE(TimeSliceBackgroundTask)
};
} // namespace background_task_detail
