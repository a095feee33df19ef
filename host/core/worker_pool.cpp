#include "core/worker_pool.h"

#include <algorithm>

namespace bw {

WorkerPool::WorkerPool(unsigned thread_count, unsigned max_thread_count)
    : m_max_threads(std::max(thread_count, max_thread_count))
{
    for (unsigned i = 0; i < thread_count; ++i)
        m_threads.emplace_back([this](std::stop_token stop) { run(stop); });
}

WorkerPool::~WorkerPool()
{
    for (auto& t : m_threads)
        t.request_stop();
    m_wake.notify_all();
    m_threads.clear();
}

void WorkerPool::submit(std::function<void()> job)
{
    {
        std::lock_guard guard(m_lock);
        m_jobs.push_back(std::move(job));
        if (m_jobs.size() > m_idle && m_threads.size() < m_max_threads)
            m_threads.emplace_back([this](std::stop_token stop) { run(stop); });
    }
    m_wake.notify_one();
}

void WorkerPool::run(std::stop_token stop)
{
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(m_lock);
            ++m_idle;
            m_wake.wait(lock, stop, [this] { return !m_jobs.empty(); });
            --m_idle;
            if (m_jobs.empty())
                return; // stop requested and nothing left
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
        }
        job();
    }
}

}
