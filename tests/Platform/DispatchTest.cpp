/*
 * Checks on which thread dispatched closures run and what stops a delayed one: destroying its
 * context object or cancelling its work item. Closures capture the test's locals by reference, so
 * each test waits for a flag or count before it returns.
 */
#include "Platform/Dispatch.h"
#include "Platform/WorkItem.h"

#include "support/Spin.h"

#include <QCoreApplication>
#include <QObject>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <memory>

TEST(Dispatch, MainRunsOnTheGuiThread)
{
    std::atomic<bool> ran = false;
    QThread *seen = nullptr;
    Dispatch::async(Dispatch::QoS::userInitiated, [&] {
        Dispatch::main([&] {
            // The thread is stored before the atomic flag is set, so whoever sees the flag can
            // read the pointer.
            seen = QThread::currentThread();
            ran = true;
        });
    });
    ASSERT_TRUE(spinUntil([&] { return ran.load(); }));
    EXPECT_EQ(seen, qApp->thread());
}

TEST(Dispatch, AfterIsCancelledByADestroyedContext)
{
    QObject keeper;
    auto doomed = std::make_unique<QObject>();
    bool cancelledRan = false, laterRan = false;
    Dispatch::after(5, doomed.get(), [&] { cancelledRan = true; });
    // This later timer is the clock of the test: once it has run at 40 ms, the one due at 5 ms has
    // had its chance.
    Dispatch::after(40, &keeper, [&] { laterRan = true; });
    doomed.reset();
    ASSERT_TRUE(spinUntil([&] { return laterRan; }));
    EXPECT_FALSE(cancelledRan);
}

TEST(Dispatch, AfterFromAWorkerRunsOnTheContextThread)
{
    QObject context;
    std::atomic<bool> ran = false;
    QThread *seen = nullptr;
    // The timer is asked for on a worker thread but has to fire on the thread of its context.
    Dispatch::async(Dispatch::QoS::utility, [&] {
        Dispatch::after(1, &context, [&] {
            seen = QThread::currentThread();
            ran = true;
        });
    });
    ASSERT_TRUE(spinUntil([&] { return ran.load(); }));
    EXPECT_EQ(seen, context.thread());
}

TEST(Dispatch, CancelledWorkItemDoesNotRun)
{
    bool first = false, second = false;
    WorkItem cancelled([&] { first = true; });
    WorkItem kept([&] { second = true; });
    Dispatch::after(1, nullptr, cancelled);
    Dispatch::after(20, nullptr, kept);
    // Cancelled after scheduling, so the check for cancellation has to happen when the time comes.
    cancelled.cancel();
    ASSERT_TRUE(spinUntil([&] { return second; }));
    EXPECT_FALSE(first);
    EXPECT_TRUE(cancelled.isCancelled());
    EXPECT_FALSE(kept.isCancelled());
}

// Every task waits until all have started: only a pool that grows past the
// core count gets there.
TEST(Dispatch, GlobalPoolGrowsWhileTasksBlockOnEachOther)
{
    // With 4 cores this is 12 tasks; a pool fixed at 4 threads would block in the latch for good.
    // The cap of 60 applies from 28 cores up.
    const int tasks = std::min(2 * QThread::idealThreadCount() + 4, 60);
    std::latch allStarted(tasks);
    std::atomic<int> finished = 0;
    for (int i = 0; i < tasks; ++i)
        Dispatch::async(Dispatch::QoS::utility, [&] {
            allStarted.arrive_and_wait();
            ++finished;
        });
    EXPECT_TRUE(spinUntil([&] { return finished.load() == tasks; }, 60000));
}
