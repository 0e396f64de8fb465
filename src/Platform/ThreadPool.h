#pragma once
#include "Platform/QoS.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <time.h>
#include <vector>

// A pool that keeps about `width` workers running and grows when they block:
// when tasks wait in the queue, none has started for a stall interval and
// fewer than `width` workers are left once those asleep in their tasks over
// two intervals running are taken away (often sleeping on each other's work),
// one more is started, up to `maxThreads`. Work that only computes never grows
// it. Workers idle for `idleMs` exit. Every worker inherits the priority of the
// thread that created the pool.
class ThreadPool
{
public:
    struct Options
    {
        int width = 4;
        int maxThreads = 64;
        int idleMs = 10000;
        int stallMs = 40;
        Dispatch::QoS qos = Dispatch::QoS::utility;
        std::string name = "pool";
    };

    explicit ThreadPool(Options options);
    // Runs what is queued, then joins every thread.
    ~ThreadPool();
    ThreadPool(const ThreadPool &) = delete;
    ThreadPool &operator=(const ThreadPool &) = delete;

    void async(std::function<void()> task);
    // For the end of the program: drops what is queued and what is submitted
    // from now on, then waits up to `wait` for the running tasks to return.
    // False if some are still running.
    bool finish(std::chrono::milliseconds wait);
    // Live worker threads (tests watch growth and expiry through it).
    int threadCount() const;

private:
    struct Worker
    {
        std::thread thread;
        int tid = 0;         // the kernel's id, to ask whether it can run
        clockid_t clock = 0; // its processor-time clock
        // Inside a task. Cleared as the task returns, before the worker waits
        // for the lock, so one queued behind another holder of the lock never
        // looks blocked in its task; shared, as the monitor reads it unlocked.
        std::shared_ptr<std::atomic<bool>> busy = std::make_shared<std::atomic<bool>>(false);
    };

    void spawnLocked();
    void reapLocked();
    void workerLoop();
    void monitorLoop();
    struct BusyWorker
    {
        int tid;
        clockid_t clock;
        std::shared_ptr<std::atomic<bool>> inTask;
        long long cpuNs = 0;  // processor time used when listed
        bool running = false; // could run when listed
    };
    // Their clocks and states are read without the lock held, so that workers
    // waiting for it do not look blocked.
    std::vector<BusyWorker> busyWorkers(std::unique_lock<std::mutex> &lock) const;
    // Busy workers asleep in their task that have used almost no processor
    // since `before` and were also so at the end of the interval before: one
    // caught in a short wait (a page fault, a lock held for a moment) is not
    // blocked. `blocked` becomes the ones asleep now.
    int blockedBusyWorkers(std::unique_lock<std::mutex> &lock, const std::vector<BusyWorker> &before,
                           std::vector<int> &blocked) const;

    const Options m_options;
    mutable std::mutex m_mutex;
    std::condition_variable m_work;
    std::condition_variable m_monitorWake;
    std::condition_variable m_drained; // no task running
    std::deque<std::function<void()>> m_queue;
    std::map<std::thread::id, Worker> m_workers;
    std::vector<std::thread::id> m_exited;
    std::thread m_monitor;
    unsigned long long m_started = 0;
    int m_alive = 0;
    int m_idle = 0;
    int m_spawnRequests = 0;
    int m_running = 0; // tasks taken and not yet returned
    bool m_stopping = false;
    bool m_finished = false;
};
