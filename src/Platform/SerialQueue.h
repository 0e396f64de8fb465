#pragma once
#include "Platform/QoS.h"

#include <QString>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

// A labelled queue that runs its tasks one at a time, in submission order, on
// its own worker thread.
class SerialQueue
{
public:
    explicit SerialQueue(QString label, Dispatch::QoS qos = Dispatch::QoS::utility);
    // Runs what is queued, then stops the worker.
    ~SerialQueue();
    SerialQueue(const SerialQueue &) = delete;
    SerialQueue &operator=(const SerialQueue &) = delete;

    const QString &label() const { return m_label; }
    void async(std::function<void()> fn);
    // Waits until fn has run after everything queued before it. Called from the
    // queue's own thread it runs fn at once rather than deadlocking.
    void sync(const std::function<void()> &fn);
    // Drops what has not started; the running task goes on, and later work
    // runs as usual. For an owner whose backlog need not outlive it.
    void dropQueued();

private:
    void run(Dispatch::QoS qos);

    const QString m_label;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_tasks;
    bool m_stopping = false;
    std::thread m_thread;
};
