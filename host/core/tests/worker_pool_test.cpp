#include "core/worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <set>

using namespace bw;

TEST(WorkerPool, RunsJobsOnOtherThreadsAndDrainsTheQueueOnDestruction)
{
    std::atomic<int> done = 0;
    std::mutex lock;
    std::set<std::thread::id> threads;
    {
        WorkerPool pool(2);
        // Two jobs that wait for each other can only finish if they run at the same time.
        std::latch both(2);
        for (int i = 0; i < 2; ++i)
            pool.submit([&] {
                both.arrive_and_wait();
                std::lock_guard guard(lock);
                threads.insert(std::this_thread::get_id());
                ++done;
            });
        for (int i = 0; i < 100; ++i)
            pool.submit([&] { ++done; });
    }
    EXPECT_EQ(done.load(), 102);
    EXPECT_EQ(threads.size(), 2u);
    EXPECT_FALSE(threads.contains(std::this_thread::get_id()));
}

TEST(WorkerPool, StartsMoreThreadsWhileEveryOneWaitsButNoMoreThanItsMost)
{
    std::mutex lock;
    std::set<std::thread::id> threads;
    std::atomic<int> running = 0;
    std::atomic<int> most_at_once = 0;
    {
        WorkerPool pool(1, 3);
        // Three jobs that wait for each other finish only if the pool grows to three threads.
        std::latch three(3);
        for (int i = 0; i < 5; ++i)
            pool.submit([&, i] {
                int now = ++running;
                int seen = most_at_once.load();
                while (now > seen && !most_at_once.compare_exchange_weak(seen, now)) { }
                if (i < 3)
                    three.arrive_and_wait();
                {
                    std::lock_guard guard(lock);
                    threads.insert(std::this_thread::get_id());
                }
                --running;
            });
    }
    EXPECT_EQ(threads.size(), 3u);
    EXPECT_EQ(most_at_once.load(), 3);
}
