#pragma once

#include <chrono>
#include <functional>
#include <future>
#include <thread>

namespace krs::test
{
// Runs work on a thread of its own; true when it ends within the limit. If it does not, release is
// called until the work ends (it must let the work go on, say by opening a FIFO that the work waits
// on), so that nothing outlives the test.
inline bool finishesWithin(std::chrono::milliseconds limit, const std::function<void()>& work,
                           const std::function<void()>& release)
{
    std::promise<void> done;
    auto finished = done.get_future();
    std::thread worker(
        [&]
        {
            work();
            done.set_value();
        });
    const bool inTime = finished.wait_for(limit) == std::future_status::ready;
    if (!inTime)
    {
        do
            release(); // again and again: the work may wait more than once
        while (finished.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready);
    }
    worker.join();
    return inTime;
}
} // namespace krs::test
