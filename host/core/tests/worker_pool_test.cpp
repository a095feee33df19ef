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
