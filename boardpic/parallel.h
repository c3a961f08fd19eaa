// Work spread over the processors: jobs 0 to count - 1, each run once, by up
// to worker_count() workers, each job told which worker runs it, so that a
// worker's own state needs no lock.
#pragma once

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace boardtools {

// Beyond this the memory, not the processors, bounds the work here.
constexpr unsigned MOST_WORKERS = 8;

inline int worker_count() {
    return static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, MOST_WORKERS));
}

// job(i, worker) for every i, worker from 0 to worker_count() - 1.
template <class Job> void for_each_job(int count, const Job& job) {
    std::atomic<int> next{0};
    const auto work = [&](int worker) {
        for (int i; (i = next.fetch_add(1)) < count;)
            job(i, worker);
    };
    std::vector<std::thread> helpers;
    for (int w = 1; w < std::min(worker_count(), count); ++w)
        helpers.emplace_back(work, w);
    work(0);
    for (std::thread& helper : helpers)
        helper.join();
}

} // namespace boardtools
