#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace bw {

// A fixed set of threads for async commands. Jobs run in submission order as threads come free.
class WorkerPool {
public:
    explicit WorkerPool(unsigned thread_count);
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;
    // Finishes the queued jobs, then joins.
    ~WorkerPool();

    void submit(std::function<void()> job);

private:
    void run(std::stop_token stop);

    std::mutex m_lock;
    std::condition_variable_any m_wake;
    std::deque<std::function<void()>> m_jobs;
    std::vector<std::jthread> m_threads;
};

}
