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

// A pool that keeps about `width` workers busy and grows when they block:
// when tasks wait in the queue and none has started for a stall interval, the
// workers are taken to be blocked (often on each other's work) and one more is
// started, up to `maxThreads`. Workers idle for `idleMs` exit. Every worker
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
    void spawnLocked();
    void reapLocked();
    void workerLoop();
    void monitorLoop();

    const Options m_options;
    mutable std::mutex m_mutex;
    std::condition_variable m_work;
    std::condition_variable m_monitorWake;
    std::deque<std::function<void()>> m_queue;
    std::map<std::thread::id, std::thread> m_workers;
    std::vector<std::thread::id> m_exited;
    std::thread m_monitor;
    unsigned long long m_started = 0;
    int m_alive = 0;
    int m_idle = 0;
    int m_spawnRequests = 0;
    bool m_stopping = false;
};
