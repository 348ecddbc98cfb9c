/*
 * Joins tasks to and removes them from one shared worker thread, which calls useTimeSlice, and
 * through it performTask, for as long as a task is registered.
 */
#include "TimeSliceBackgroundTask.h"

namespace background_task_detail
{
TimeSliceBackgroundTask::TimeSliceThread::TimeSliceThread()
    : juce::TimeSliceThread("Audio UI Background Thread")
{
}

TimeSliceBackgroundTask::TimeSliceBackgroundTask() : registeredThread(&sharedThread.get()) {}

TimeSliceBackgroundTask::~TimeSliceBackgroundTask() = default;

int TimeSliceBackgroundTask::useTimeSlice()
{
    // The result is the wait in milliseconds before the next call; a negative one makes JUCE drop
    // the client.
    return performTask();
}

bool TimeSliceBackgroundTask::isRegisteredWithThread() const
{
    const std::lock_guard<std::mutex> lock(registeredThread->registrationMutex);
    return isRegisteredLocked();
}

// The caller holds registrationMutex, which is not recursive, so this must not lock it again.
bool TimeSliceBackgroundTask::isRegisteredLocked() const
{
    const int numClients = registeredThread->getNumClients();
    for (int i = 0; i < numClients; ++i)
        if (registeredThread->getClient(i) == this)
            return true;
    return false;
}

void TimeSliceBackgroundTask::registerWithThread()
{
    const std::lock_guard<std::mutex> lock(registeredThread->registrationMutex);
    registeredThread->addTimeSliceClient(this, 0);
    if (!registeredThread->isThreadRunning())
        registeredThread->startThread();
}

void TimeSliceBackgroundTask::unregisterFromThread()
{
    // The lock is held while waiting for a running callback, so performTask must not call anything
    // that takes it.
    const std::lock_guard<std::mutex> lock(registeredThread->registrationMutex);
    if (!isRegisteredLocked())
        return;
    registeredThread->removeTimeSliceClient(this);
    if (registeredThread->getNumClients() == 0)
        registeredThread->stopThread(-1);
}
} // namespace background_task_detail
