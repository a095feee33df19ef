#include "shell/gtk/main_thread.h"

#include <glib.h>

#include <cstdio>
#include <deque>
#include <exception>
#include <mutex>
#include <utility>

namespace bw::shell::gtk {

namespace {

// Jobs from other threads wait here for the main loop, in the order they came. Once the loop has
// ended they are dropped: nothing may reach a window then, and no other thread may run them (GLib
// would let any thread that finds the main context free run a job in place).
struct MainQueue {
    std::mutex lock;
    std::deque<std::function<void()>> jobs;
    bool scheduled = false;
    bool closed = false;
};

// Never destroyed: threads of other rooms may post until they are joined, after main has returned.
MainQueue& main_queue()
{
    static auto* queue = new MainQueue;
    return *queue;
}

// A job that throws must not unwind through GLib's C frames, which ends the process.
void run_guarded(const std::function<void()>& job)
{
    try {
        job();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "brindlewick: a task on the main thread failed: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "brindlewick: a task on the main thread failed\n");
    }
}

gboolean run_queued(gpointer)
{
    MainQueue& queue = main_queue();
    std::deque<std::function<void()>> batch;
    {
        std::lock_guard guard(queue.lock);
        batch.swap(queue.jobs);
        queue.scheduled = false;
    }
    for (auto& job : batch)
        run_guarded(job);
    return G_SOURCE_REMOVE;
}

gboolean run_job(gpointer data)
{
    run_guarded(*static_cast<std::function<void()>*>(data));
    return G_SOURCE_REMOVE;
}

void delete_job(gpointer data)
{
    delete static_cast<std::function<void()>*>(data);
}

}

void run_on_main(std::function<void()> job)
{
    // The main loop runs on this thread: at once, as a call from the loop would.
    if (g_main_context_is_owner(g_main_context_default()))
        return run_guarded(job);
    MainQueue& queue = main_queue();
    bool schedule = false;
    {
        std::lock_guard guard(queue.lock);
        if (queue.closed)
            return; // `job` goes with this frame, outside the lock
        queue.jobs.push_back(std::move(job));
        schedule = !std::exchange(queue.scheduled, true);
    }
    if (schedule)
        g_idle_add_full(G_PRIORITY_DEFAULT, run_queued, nullptr, nullptr);
}

void run_when_idle(std::function<void()> job)
{
    g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, run_job, new std::function<void()>(std::move(job)), delete_job);
}

void close_main_queue()
{
    MainQueue& queue = main_queue();
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard guard(queue.lock);
        queue.closed = true;
        dropped.swap(queue.jobs);
    }
}

}
