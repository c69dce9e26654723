// Items of work shared among threads: each thread takes the next item not
// yet taken until none is left. The calling thread is one of them, and the
// only one that reports progress, so a caller's progress bar needs no lock.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// Threads worth starting for `count` items of about `cost` units each:
// one per processor at most, none beyond the items, and a second one only
// where there is work enough to pay for starting it (`enough` units each).
inline size_t ThreadsFor(size_t count, size_t cost, size_t enough)
{
    const size_t cores = std::max(1u, std::thread::hardware_concurrency());
    const size_t worth = std::max<size_t>(1, count * cost / std::max<size_t>(1, enough));
    return std::max<size_t>(1, std::min({cores, worth, count}));
}

// Runs work(item, thread) for every item of 0..count-1 on `threads`
// threads (thread 0 is the caller's). progress(done) is called on the
// caller's thread with 1, 2, ... count as items finish, the last ones once
// all threads are done. When an item throws, no further item is taken;
// once every thread is back, the first exception is thrown again.
inline void RunInParallel(size_t count, size_t threads, const std::function<void(size_t item, size_t thread)>& work,
                          const std::function<void(size_t done)>& progress = {})
{
    threads = std::max<size_t>(1, threads);
    std::atomic<size_t> next{0}, finished{0};
    std::exception_ptr failure;
    std::mutex failureLock;
    size_t reported = 0;
    const auto report = [&](size_t upTo) {
        if (progress)
            for (; reported < upTo; ++reported)
                progress(reported + 1);
    };
    const auto take = [&](size_t thread) {
        try {
            for (size_t item; (item = next.fetch_add(1)) < count;) {
                work(item, thread);
                const size_t done = finished.fetch_add(1) + 1;
                if (thread == 0)
                    report(done);
            }
        } catch (...) {
            next = count;
            const std::lock_guard lock(failureLock);
            if (!failure)
                failure = std::current_exception();
        }
    };
    {
        std::vector<std::jthread> helpers;
        for (size_t t = 1; t < threads; ++t)
            helpers.emplace_back([&, t] { take(t); });
        take(0);
    }
    if (failure)
        std::rethrow_exception(failure);
    report(count);
}
