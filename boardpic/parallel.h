// Work spread over the processors: jobs 0 to count - 1, each run once, by up
// to worker_count() workers, each job told which worker runs it, so that a
// worker's own state needs no lock.
//
// The helpers are started once and then wait between rounds of jobs: a
// waiting thread is woken sooner than a new one is first run, most of all
// on a busy host. A round ends when its jobs are done; a helper that wakes
// only after that finds nothing to do, and no round waits for it. The
// helpers last as long as the program, and its end joins none of them: on
// a busy host, joining each would wait for it to be run.
#pragma once

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace boardtools {

// The refinement of a 1000-row picture works on at most 16 bands at once
// (every other one of 32); beyond that, more workers would only add their
// buffers to the memory.
constexpr unsigned MOST_WORKERS = 16;

inline int worker_count() {
    return static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, MOST_WORKERS));
}

class worker_pool {
  public:
    static worker_pool& shared() {
        static worker_pool& pool = *new worker_pool;
        return pool;
    }

    // job(i, worker) for every i, worker from 0 (the caller) to worker_count() - 1.
    template <class Job> void run(int count, const Job& job) {
        const auto call = [](const void* context, int i, int worker) {
            (*static_cast<const Job*>(context))(i, worker);
        };
        {
            std::lock_guard<std::mutex> hold(lock_);
            round_ = {&job, call, count};
            next_ = 0;
        }
        woken_.notify_all();
        take_jobs(0);
        std::unique_lock<std::mutex> hold(lock_);
        done_.wait(hold, [&] { return busy_ == 0; });
        round_ = {};
    }

    worker_pool(const worker_pool&) = delete;
    worker_pool& operator=(const worker_pool&) = delete;

  private:
    struct round {
        const void* context = nullptr;
        void (*call)(const void*, int, int) = nullptr;
        int count = 0;
    };

    worker_pool() {
        for (int w = 1; w < worker_count(); ++w)
            std::thread([this, w] { serve(w); }).detach();
    }

    void take_jobs(int worker) {
        for (int i; (i = next_.fetch_add(1)) < round_.count;)
            round_.call(round_.context, i, worker);
    }

    // A helper joins each round that still has jobs when it wakes.
    void serve(int worker) {
        std::unique_lock<std::mutex> hold(lock_);
        for (;;) {
            woken_.wait(hold, [&] { return round_.context != nullptr && next_ < round_.count; });
            ++busy_;
            hold.unlock();
            take_jobs(worker);
            hold.lock();
            if (--busy_ == 0)
                done_.notify_one();
        }
    }

    std::mutex lock_;
    std::condition_variable woken_, done_;
    round round_;
    std::atomic<int> next_{0};
    int busy_ = 0;
};

template <class Job> void for_each_job(int count, const Job& job) {
    worker_pool::shared().run(count, job);
}

} // namespace boardtools
