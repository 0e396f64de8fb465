#pragma once
#include "Platform/QoS.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A pool that keeps about `width` workers running and grows when they block:
// when tasks wait in the queue, none has started for a stall interval and
// fewer than `width` of the busy workers can run (the others sleep, often on
// each other's work), one more is started, up to `maxThreads`. Work that only
// computes never grows it. Workers idle for `idleMs` exit. Every worker
// inherits the priority of the thread that created the pool.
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
    // Live worker threads (tests watch growth and expiry through it).
    int threadCount() const;

private:
    struct Worker
    {
        std::thread thread;
        int tid = 0;       // the kernel's id, to ask whether it can run
        bool busy = false; // inside a task
    };

    void spawnLocked();
    void reapLocked();
    void workerLoop();
    void monitorLoop();
    // Busy workers the scheduler can run now; asked without the lock held, so
    // that workers waiting for it do not look blocked.
    int runnableBusyWorkers(std::unique_lock<std::mutex> &lock) const;

    const Options m_options;
    mutable std::mutex m_mutex;
    std::condition_variable m_work;
    std::condition_variable m_monitorWake;
    std::deque<std::function<void()>> m_queue;
    std::map<std::thread::id, Worker> m_workers;
    std::vector<std::thread::id> m_exited;
    std::thread m_monitor;
    unsigned long long m_started = 0;
    int m_alive = 0;
    int m_idle = 0;
    int m_spawnRequests = 0;
    bool m_stopping = false;
};
