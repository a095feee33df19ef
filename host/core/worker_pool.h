#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

namespace bw {

// Threads for async commands. Jobs run in submission order as threads come free. An async command
// may wait long on something outside (a keyring stuck on an unlock prompt holds its call for up to a
// minute), so when every thread is busy a job gets a new thread, up to `max_thread_count`: a few
// waiting commands never hold up the others.
//
// Nothing a job does can end the process: a job that throws is answered through its `fail` with
// "internal error: …" and the thread goes on with the next one. A thread that cannot be started is
// logged; the job waits for a thread that exists, or, when there is none, is failed at once.
class WorkerPool {
public:
    // Starts one thread. Tests pass one that fails as the system does when it has no threads left.
    using ThreadStarter = std::function<std::jthread(std::function<void(std::stop_token)>)>;

    explicit WorkerPool(unsigned thread_count, unsigned max_thread_count = 0, ThreadStarter start_thread = {});
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;
    // stop() without a limit: queued jobs are dropped, running ones waited for.
    ~WorkerPool();

    // `fail` answers the job's caller when `run` throws or cannot be run; it is never called for a
    // job dropped by stop(). After stop() jobs are dropped unrun.
    void submit(std::function<void()> run, std::function<void(const std::string&)> fail = {});

    // The end of the pool: jobs that have not started are dropped (destroyed here, never run or
    // failed), later ones are refused, and the running ones are waited for, at most `limit`. True
    // when none is left running; the threads are then joined. On false the running jobs still use
    // what they refer to, which must then stay (the caller ends the process instead).
    bool stop(std::optional<std::chrono::milliseconds> limit = std::nullopt);

    // Jobs running now (for the message of a caller that gives up waiting).
    std::size_t running() const;

private:
    struct Job {
        std::function<void()> run;
        std::function<void(const std::string&)> fail;
    };

    void run(std::stop_token stop);
    // Starts one more thread; false (and logged) when the system refuses. Called with m_lock held.
    bool add_thread();

    ThreadStarter m_start_thread;
    mutable std::mutex m_lock;
    std::condition_variable_any m_wake;
    std::condition_variable m_job_done;
    std::deque<Job> m_jobs;
    std::vector<std::jthread> m_threads;
    std::size_t m_max_threads;
    std::size_t m_idle = 0;
    std::size_t m_running = 0;
    bool m_stopped = false;
};

}
