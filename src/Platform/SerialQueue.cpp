#include "Platform/SerialQueue.h"

SerialQueue::SerialQueue(QString label, Dispatch::QoS qos)
    : m_label(std::move(label))
{
    m_thread = std::thread([this, qos] { run(qos); });
}

SerialQueue::~SerialQueue()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_one();
    m_thread.join();
}

void SerialQueue::async(std::function<void()> fn)
{
    {
        std::lock_guard lock(m_mutex);
        m_tasks.push_back(std::move(fn));
    }
    m_wake.notify_one();
}

void SerialQueue::sync(const std::function<void()> &fn)
{
    if (std::this_thread::get_id() == m_thread.get_id()) {
        fn();
        return;
    }
    std::mutex doneMutex;
    std::condition_variable doneWake;
    bool done = false;
    async([&] {
        fn();
        std::lock_guard lock(doneMutex);
        done = true;
        // Notified under the lock, so sync cannot return and destroy doneWake while this call
        // still uses it.
        doneWake.notify_one();
    });
    std::unique_lock lock(doneMutex);
    doneWake.wait(lock, [&] { return done; });
}

void SerialQueue::dropQueued()
{
    std::deque<std::function<void()>> dropped; // they go once the lock is released
    std::lock_guard lock(m_mutex);
    dropped.swap(m_tasks);
}

void SerialQueue::run(Dispatch::QoS qos)
{
    Dispatch::applyToCurrentThread(qos, m_label.toUtf8().constData());
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return !m_tasks.empty() || m_stopping; });
        // Stopping counts only once the deque is empty, so queued tasks still run.
        if (m_tasks.empty())
            return;
        auto task = std::move(m_tasks.front());
        m_tasks.pop_front();
        lock.unlock();
        task();
        // Captures are destroyed while unlocked, since their destructors may call async.
        task = nullptr;
        lock.lock();
    }
}
