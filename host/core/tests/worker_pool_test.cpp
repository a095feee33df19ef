#include "core/worker_pool.h"

#include "common/tests/eventually.h"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <memory>
#include <semaphore>
#include <set>
#include <stdexcept>
#include <system_error>

using namespace bw;
using bw::testing_support::eventually;

TEST(WorkerPool, RunsJobsOnOtherThreads)
{
    std::atomic<int> done = 0;
    std::mutex lock;
    std::set<std::thread::id> threads;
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
    ASSERT_TRUE(eventually([&] { return done == 102; }));
    EXPECT_TRUE(pool.stop());
    EXPECT_EQ(threads.size(), 2u);
    EXPECT_FALSE(threads.contains(std::this_thread::get_id()));
}

TEST(WorkerPool, StartsMoreThreadsWhileEveryOneWaitsButNoMoreThanItsMost)
{
    std::mutex lock;
    std::set<std::thread::id> threads;
    std::atomic<int> running = 0;
    std::atomic<int> most_at_once = 0;
    std::atomic<int> done = 0;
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
            ++done;
        });
    ASSERT_TRUE(eventually([&] { return done == 5; }));
    EXPECT_TRUE(pool.stop());
    EXPECT_EQ(threads.size(), 3u);
    EXPECT_EQ(most_at_once.load(), 3);
}

TEST(WorkerPool, AJobThatThrowsIsAnsweredWithAnErrorAndTheThreadGoesOn)
{
    // One thread: the jobs after the throwing ones can only run if that thread survived them.
    WorkerPool pool(1, 1);
    std::mutex lock;
    std::vector<std::string> answers;
    auto answer = [&](const std::string& error) {
        std::lock_guard guard(lock);
        answers.push_back(error);
    };
    std::atomic<int> later = 0;
    pool.submit([] { throw std::runtime_error("the keyring went away"); }, answer);
    pool.submit([] { throw 42; }, answer);
    // Without an answer to give, the failure is only logged; an answer that throws itself too.
    pool.submit([] { throw std::runtime_error("nobody to tell"); });
    pool.submit([] { throw std::runtime_error("first"); }, [](const std::string&) { throw std::bad_alloc(); });
    pool.submit([&] { ++later; }, answer);
    pool.submit([&] { ++later; }, answer);
    ASSERT_TRUE(eventually([&] { return later == 2; }));
    std::lock_guard guard(lock);
    EXPECT_EQ(answers, (std::vector<std::string> { "internal error: the keyring went away",
                                                   "internal error: an exception of unknown type" }));
}

TEST(WorkerPool, AThreadThatCannotStartIsLoggedAndItsJobStillRunsOrIsAnswered)
{
    // The system refuses every thread after the first `allowed`.
    auto starter = [](int allowed) {
        auto started = std::make_shared<std::atomic<int>>(0);
        return [allowed, started](std::function<void(std::stop_token)> body) {
            if (++*started > allowed)
                throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
            return std::jthread(std::move(body));
        };
    };
    {
        // No thread at all: the job is answered at once.
        WorkerPool pool(4, 32, starter(0));
        std::string answer;
        bool ran = false;
        pool.submit([&] { ran = true; }, [&](const std::string& error) { answer = error; });
        EXPECT_FALSE(ran);
        EXPECT_EQ(answer, "internal error: no worker thread could be started");
    }
    {
        // One thread, busy: a second cannot start, so the next job waits for the first and then runs.
        WorkerPool pool(1, 4, starter(1));
        std::binary_semaphore release(0);
        std::atomic<int> done = 0;
        bool failed = false;
        pool.submit([&] {
            release.acquire();
            ++done;
        });
        pool.submit([&] { ++done; }, [&](const std::string&) { failed = true; });
        release.release();
        ASSERT_TRUE(eventually([&] { return done == 2; }));
        EXPECT_FALSE(failed);
    }
}

TEST(WorkerPool, StopDropsQueuedJobsAndWaitsForRunningOnesBeforeTheirObjectsGo)
{
    struct Used {
        std::vector<int> values;
    };
    auto used = std::make_unique<Used>();
    WorkerPool pool(1, 1);
    std::binary_semaphore started(0), release(0);
    std::atomic<bool> running_done = false;
    std::atomic<int> queued_ran = 0, queued_failed = 0;
    pool.submit([&, object = used.get()] {
        started.release();
        release.acquire();
        // Still busy with its object after the pool was told to stop.
        for (int i = 0; i < 1000; ++i)
            object->values.push_back(i);
        running_done = true;
    });
    for (int i = 0; i < 3; ++i)
        pool.submit([&, object = used.get()] { object->values.push_back(-1), ++queued_ran; },
                    [&](const std::string&) { ++queued_failed; });
    started.acquire();

    // The running job does not end within the limit: the pool says so and nothing is joined.
    EXPECT_FALSE(pool.stop(std::chrono::milliseconds(50)));
    EXPECT_EQ(pool.running(), 1u);
    release.release();
    EXPECT_TRUE(pool.stop());
    EXPECT_TRUE(running_done);
    used.reset(); // under AddressSanitizer, any job still using it would be caught here

    pool.submit([&] { ++queued_ran; }, [&](const std::string&) { ++queued_failed; });
    EXPECT_EQ(queued_ran, 0);
    EXPECT_EQ(queued_failed, 0);
}
