/*
 * Checks that a queue runs its tasks one after another on a single thread of its own, and what
 * happens to waiting tasks when it is destroyed or told to drop them.
 */
#include "Platform/SerialQueue.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

TEST(SerialQueue, RunsTasksInOrderOnOneThread)
{
    SerialQueue queue(QStringLiteral("test-serial"));
    // Needs no lock: tasks on the one queue thread fill it, and the test reads it after sync has
    // returned.
    std::vector<int> order;
    std::set<std::thread::id> threads;
    for (int i = 0; i < 200; ++i)
        queue.async([&, i] {
            order.push_back(i);
            threads.insert(std::this_thread::get_id());
        });
    // An empty task serves as a barrier, since it runs after the 200 queued before it.
    queue.sync([] {});
    ASSERT_EQ(order.size(), 200u);
    for (int i = 0; i < 200; ++i)
        EXPECT_EQ(order[i], i);
    EXPECT_EQ(threads.size(), 1u);
    EXPECT_EQ(threads.count(std::this_thread::get_id()), 0u);
    EXPECT_EQ(queue.label(), QStringLiteral("test-serial"));
}

TEST(SerialQueue, SyncFromItsOwnThreadRunsAtOnce)
{
    SerialQueue queue(QStringLiteral("test-nested"));
    bool inner = false;
    // Were the inner call queued, it would wait for the very task it is part of.
    queue.sync([&] { queue.sync([&] { inner = true; }); });
    EXPECT_TRUE(inner);
}

TEST(SerialQueue, DestructionRunsWhatIsQueued)
{
    int ran = 0;
    {
        SerialQueue queue(QStringLiteral("test-drain"));
        for (int i = 0; i < 20; ++i)
            queue.async([&] { ++ran; });
    }
    EXPECT_EQ(ran, 20);
}

// An owner's end: the running task finishes, the backlog behind it never runs,
// and work queued afterwards runs as usual.
TEST(SerialQueue, DroppingTheBacklogLeavesTheRunningTask)
{
    std::mutex m;
    std::condition_variable cv;
    bool started = false, release = false;
    int ran = 0;
    {
        SerialQueue queue(QStringLiteral("test-drop"));
        queue.async([&] {
            std::unique_lock lock(m);
            started = true;
            cv.notify_all();
            // Waiting releases the mutex, which lets the test thread see that the task has
            // started.
            cv.wait(lock, [&] { return release; });
            ++ran;
        });
        for (int i = 0; i < 5; ++i)
            queue.async([&] { ran += 10; });
        {
            std::unique_lock lock(m);
            // Without this wait the first task might still be queued and be dropped with the
            // others.
            cv.wait(lock, [&] { return started; });
        }
        queue.dropQueued();
        queue.async([&] { ran += 100; });
        {
            std::lock_guard lock(m);
            release = true;
        }
        cv.notify_all();
    }
    // 1 from the running task plus 100 from the later one; each backlog task would have added 10.
    EXPECT_EQ(ran, 101);
}
