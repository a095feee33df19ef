/*
 * Runs submitted jobs on a set of threads that grows on demand. A job is queued under the mutex,
 * then a worker takes it, counts it as running and runs it with the mutex released; an exception
 * goes to the job's own error callback. Stopping empties the queue, waits for the running count to
 * reach zero and joins the threads. One condition wakes workers, the other tells a stopping caller
 * that a job has ended.
 */
#include "core/worker_pool.h"

#include <algorithm>
#include <cstdio>
#include <exception>

namespace bw {

namespace {

std::string what_of(std::exception_ptr error)
{
    // Rethrowing is how the type is found out; `error` must not be null.
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "an exception of unknown type";
    }
}

// Answers a job that could not give its own answer. The answer itself must not end the process either.
void fail_job(const std::function<void(const std::string&)>& fail, const std::string& error)
{
    if (!fail) {
        std::fprintf(stderr, "brindlewick: a worker job failed: %s\n", error.c_str());
        return;
    }
    try {
        fail(error);
    } catch (...) {
        std::fprintf(stderr, "brindlewick: a worker job failed (%s), and so did its error answer: %s\n", error.c_str(),
                     what_of(std::current_exception()).c_str());
    }
}

}

// The maximum is never below the starting count: 4 threads with the default 0 give a fixed pool of
// 4.
WorkerPool::WorkerPool(unsigned thread_count, unsigned max_thread_count, ThreadStarter start_thread)
    : m_start_thread(std::move(start_thread))
    , m_max_threads(std::max(thread_count, max_thread_count))
{
    if (!m_start_thread)
        m_start_thread = [](std::function<void(std::stop_token)> body) { return std::jthread(std::move(body)); };
    // add_thread() needs the lock; threads started here block on it in run() until the constructor
    // is done.
    std::lock_guard guard(m_lock);
    for (unsigned i = 0; i < thread_count; ++i)
        if (!add_thread())
            break; // tried again at the next job
}

WorkerPool::~WorkerPool()
{
    stop();
}

bool WorkerPool::add_thread()
{
    try {
        m_threads.push_back(m_start_thread([this](std::stop_token stop) { run(stop); }));
        return true;
    } catch (...) {
        std::fprintf(stderr, "brindlewick: cannot start a worker thread (%zu running): %s\n", m_threads.size(),
                     what_of(std::current_exception()).c_str());
        return false;
    }
}

void WorkerPool::submit(std::function<void()> run, std::function<void(const std::string&)> fail)
{
    Job job { std::move(run), std::move(fail) };
    std::string no_thread;
    {
        std::lock_guard guard(m_lock);
        if (m_stopped)
            return; // dropped with `job`, outside the lock
        // A notified thread counts as idle until it wakes, so queued jobs are weighed against idle
        // threads. With 2 idle and 1 queued, 2 > 2 is false and no thread starts; with 2 queued, 3
        // > 2 starts one.
        bool grow = m_jobs.size() + 1 > m_idle && m_threads.size() < m_max_threads;
        if (grow && !add_thread() && m_threads.empty())
            no_thread = "internal error: no worker thread could be started";
        else
            m_jobs.push_back(std::move(job));
    }
    // Called on the submitter's thread with the lock released, so the callback may use the pool.
    if (!no_thread.empty())
        return fail_job(job.fail, no_thread);
    m_wake.notify_one();
}

bool WorkerPool::stop(std::optional<std::chrono::milliseconds> limit)
{
    // Declared before the lock, so the dropped jobs are destroyed after it is released.
    std::deque<Job> dropped;
    std::unique_lock lock(m_lock);
    m_stopped = true;
    dropped.swap(m_jobs);
    auto nothing_running = [this] { return m_running == 0; };
    bool finished =
        limit ? m_job_done.wait_for(lock, *limit, nothing_running) : (m_job_done.wait(lock, nothing_running), true);
    // The threads stay in m_threads, so a later stop() can wait again and join them.
    if (!finished)
        return false;
    std::vector<std::jthread> threads;
    // Workers need m_lock to leave their wait, so they are joined from a local list after
    // unlocking.
    threads.swap(m_threads);
    lock.unlock();
    // All are asked first, so idle threads end together and not one by one during the joins.
    for (auto& t : threads)
        t.request_stop();
    m_wake.notify_all();
    threads.clear(); // joins
    return true;
}

std::size_t WorkerPool::running() const
{
    std::lock_guard guard(m_lock);
    return m_running;
}

void WorkerPool::run(std::stop_token stop)
{
    for (;;) {
        Job job;
        {
            std::unique_lock lock(m_lock);
            ++m_idle;
            m_wake.wait(lock, stop, [this] { return !m_jobs.empty(); });
            --m_idle;
            if (m_jobs.empty())
                return; // stop requested and nothing left
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
            // Counted under the same lock as the pop, so stop() cannot miss a job between queued
            // and running.
            ++m_running;
        }
        try {
            job.run();
        } catch (...) {
            fail_job(job.fail, "internal error: " + what_of(std::current_exception()));
        }
        // The job's captures go before it counts as done: stop() may let what they refer to go next.
        job = {};
        {
            // Taking the lock keeps stop() from missing this change between its check and its
            // sleep.
            std::lock_guard guard(m_lock);
            --m_running;
        }
        m_job_done.notify_all();
    }
}

}
