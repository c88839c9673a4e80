#pragma once
// Runs an action that must not hold its caller: should it not return within ten seconds, the
// test program stops with a message instead of hanging (a FIFO without a writer or an endless
// device would hold a reader that waits on it).

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <thread>

namespace talvo::test
{

inline void expectReturns(const char* what, const std::function<void()>& action)
{
    std::mutex mutex;
    std::condition_variable returned;
    bool done = false;
    std::thread watchdog(
        [&]
        {
            std::unique_lock<std::mutex> lock(mutex);
            if (!returned.wait_for(lock, std::chrono::seconds(10), [&] { return done; }))
            {
                std::fprintf(stderr, "%s did not return\n", what);
                std::abort();
            }
        });

    action();
    {
        std::lock_guard<std::mutex> lock(mutex);
        done = true;
    }
    returned.notify_one();
    watchdog.join();
}

} // namespace talvo::test
