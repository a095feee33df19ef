#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace bw {

// Threads for async commands. Jobs run in submission order as threads come free. An async command
// may wait long on something outside (a keyring stuck on an unlock prompt holds its call for up to a
// minute), so when every thread is busy a job gets a new thread, up to `max_thread_count`: a few
// waiting commands never hold up the others.
class WorkerPool {
public:
    explicit WorkerPool(unsigned thread_count, unsigned max_thread_count = 0);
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
    std::size_t m_max_threads;
    std::size_t m_idle = 0;
};

}
