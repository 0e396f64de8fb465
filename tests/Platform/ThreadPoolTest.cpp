#include "Platform/ThreadPool.h"

#include "support/Spin.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

namespace {
ThreadPool::Options small(int idleMs = 10000)
{
    ThreadPool::Options options;
    options.width = 2;
    options.idleMs = idleMs;
    options.stallMs = 10;
    options.name = "test-pool";
    return options;
}
}

// Producers that block on the results of tasks queued behind them on the same
// pool, as a tagging run does: a pool fixed at its width would never finish.
TEST(ThreadPool, ProducersWaitingOnTheirOwnTasksFinish)
{
    ThreadPool pool(small());
    constexpr int producers = 6;
    std::atomic<int> done = 0;
    for (int p = 0; p < producers; ++p)
        pool.async([&] {
            std::mutex m;
            std::condition_variable cv;
            int left = 3;
            for (int i = 0; i < 3; ++i)
                pool.async([&] {
                    std::lock_guard lock(m);
                    --left;
                    cv.notify_one();
                });
            std::unique_lock lock(m);
            cv.wait(lock, [&] { return left == 0; });
            ++done;
        });
    EXPECT_TRUE(spinUntil([&] { return done.load() == producers; }, 60000));
}

// Tasks that only compute keep their workers runnable: more threads would
// only share the same processors.
TEST(ThreadPool, WorkThatOnlyComputesStaysWithinTheWidth)
{
    ThreadPool pool(small());
    constexpr int tasks = 12;
    std::atomic<int> done = 0;
    for (int i = 0; i < tasks; ++i)
        pool.async([&] {
            const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
            while (std::chrono::steady_clock::now() < end) {
            }
            ++done;
        });
    int most = 0;
    EXPECT_TRUE(spinUntil([&] {
        most = std::max(most, pool.threadCount());
        return done.load() == tasks;
    }));
    EXPECT_LE(most, 2);
}

TEST(ThreadPool, IdleWorkersExpireAndNewWorkStartsThemAgain)
{
    ThreadPool pool(small(30));
    std::atomic<int> ran = 0;
    for (int i = 0; i < 4; ++i)
        pool.async([&] { ++ran; });
    ASSERT_TRUE(spinUntil([&] { return ran.load() == 4; }));
    EXPECT_TRUE(spinUntil([&] { return pool.threadCount() == 0; }));
    pool.async([&] { ++ran; });
    EXPECT_TRUE(spinUntil([&] { return ran.load() == 5; }));
}

// The program's end: what is queued and what comes later is dropped, running
// tasks are waited for, and ones that outlive the wait are reported.
TEST(ThreadPool, FinishDropsQueuedWorkAndWaitsForRunningTasks)
{
    ThreadPool::Options options = small();
    options.stallMs = 600000; // no growth: the queued tasks stay queued
    ThreadPool pool(options);
    std::mutex m;
    std::condition_variable cv;
    bool release = false;
    std::atomic<int> running = 0, ran = 0;
    for (int i = 0; i < 2; ++i)
        pool.async([&] {
            ++running;
            std::unique_lock lock(m);
            cv.wait(lock, [&] { return release; });
            ++ran;
        });
    ASSERT_TRUE(spinUntil([&] { return running.load() == 2; }));
    for (int i = 0; i < 5; ++i)
        pool.async([&] { ++ran; });
    EXPECT_FALSE(pool.finish(std::chrono::milliseconds(20)));
    pool.async([&] { ++ran; });
    {
        std::lock_guard lock(m);
        release = true;
    }
    cv.notify_all();
    EXPECT_TRUE(pool.finish(std::chrono::minutes(1)));
    EXPECT_EQ(ran.load(), 2);
}

TEST(ThreadPool, DestructionRunsWhatIsQueued)
{
    std::atomic<int> ran = 0;
    {
        ThreadPool pool(small());
        for (int i = 0; i < 50; ++i)
            pool.async([&] { ++ran; });
    }
    EXPECT_EQ(ran.load(), 50);
}

// A thread inherits its creator's priority: a low-priority submitter must not
// start the workers of a higher class.
TEST(ThreadPool, WorkersKeepTheirClassWhoeverSubmits)
{
    ThreadPool::Options options = small();
    options.qos = Dispatch::QoS::userInitiated;
    ThreadPool pool(options);
    std::atomic<int> workerNice = -100;
    std::thread lowly([&] {
        setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 10);
        pool.async([&] { workerNice = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid())); });
    });
    lowly.join();
    ASSERT_TRUE(spinUntil([&] { return workerNice.load() != -100; }));
    EXPECT_EQ(workerNice.load(), getpriority(PRIO_PROCESS, static_cast<id_t>(gettid())));
}
