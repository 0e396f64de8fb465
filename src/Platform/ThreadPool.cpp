#include "Platform/ThreadPool.h"

#include <chrono>

ThreadPool::ThreadPool(Options options)
    : m_options(std::move(options))
{
    m_monitor = std::thread([this] { monitorLoop(); });
}

ThreadPool::~ThreadPool()
{
    std::map<std::thread::id, std::thread> workers;
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_work.notify_all();
    m_monitorWake.notify_all();
    m_monitor.join();
    {
        std::lock_guard lock(m_mutex);
        if (!m_queue.empty() && m_alive == 0)
            spawnLocked(); // drains the queue, then stops
        workers.swap(m_workers);
    }
    for (auto &[id, thread] : workers)
        thread.join();
}

void ThreadPool::async(std::function<void()> task)
{
    bool wasEmpty, needSpawn;
    {
        std::lock_guard lock(m_mutex);
        reapLocked();
        m_queue.push_back(std::move(task));
        const int wanted = static_cast<int>(m_queue.size()) - m_idle - m_spawnRequests;
        needSpawn = !m_stopping && wanted > 0 && m_alive + m_spawnRequests < m_options.width;
        if (needSpawn)
            ++m_spawnRequests;
        wasEmpty = m_queue.size() == 1;
    }
    m_work.notify_one();
    if (needSpawn || wasEmpty)
        m_monitorWake.notify_one();
}

int ThreadPool::threadCount() const
{
    std::lock_guard lock(m_mutex);
    return m_alive;
}

void ThreadPool::spawnLocked()
{
    ++m_alive;
    std::thread thread([this] { workerLoop(); });
    const auto id = thread.get_id();
    m_workers.emplace(id, std::move(thread));
}

// Joins workers that expired; they have left their loop, so this is quick.
void ThreadPool::reapLocked()
{
    for (const auto &id : m_exited) {
        auto it = m_workers.find(id);
        if (it != m_workers.end()) {
            it->second.join();
            m_workers.erase(it);
        }
    }
    m_exited.clear();
}

void ThreadPool::workerLoop()
{
    Dispatch::applyToCurrentThread(m_options.qos, m_options.name.c_str());
    std::unique_lock lock(m_mutex);
    for (;;) {
        if (!m_queue.empty()) {
            auto task = std::move(m_queue.front());
            m_queue.pop_front();
            ++m_started;
            lock.unlock();
            task();
            task = nullptr;
            lock.lock();
            continue;
        }
        if (m_stopping)
            break;
        ++m_idle;
        const bool woke = m_work.wait_for(lock, std::chrono::milliseconds(m_options.idleMs),
                                          [this] { return !m_queue.empty() || m_stopping; });
        --m_idle;
        if (!woke)
            break;
    }
    --m_alive;
    if (!m_stopping)
        m_exited.push_back(std::this_thread::get_id());
}

// Workers are started here, never on the submitting thread: a thread inherits
// its creator's priority, and a low-priority submitter must not leave a
// higher class with a slow worker.
void ThreadPool::monitorLoop()
{
    std::unique_lock lock(m_mutex);
    while (!m_stopping) {
        if (m_spawnRequests > 0) {
            for (; m_spawnRequests > 0; --m_spawnRequests)
                spawnLocked();
            continue;
        }
        if (m_queue.empty()) {
            m_monitorWake.wait(lock, [this] { return !m_queue.empty() || m_spawnRequests > 0 || m_stopping; });
            continue;
        }
        const auto startedBefore = m_started;
        m_monitorWake.wait_for(lock, std::chrono::milliseconds(m_options.stallMs),
                               [this] { return m_stopping || m_spawnRequests > 0; });
        if (m_stopping || m_spawnRequests > 0)
            continue;
        const bool stalled = !m_queue.empty() && m_started == startedBefore && m_idle == 0;
        if (stalled && m_alive < m_options.maxThreads) {
            reapLocked();
            spawnLocked();
        }
    }
}
