#include "Platform/ThreadPool.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <string>
#include <unistd.h>

namespace {

// True while the kernel thread is running or waiting only for a processor,
// not sleeping on a lock, a condition, the disk or the network.
bool isRunnable(int tid)
{
    const std::string path = "/proc/self/task/" + std::to_string(tid) + "/stat";
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char buffer[512];
    const ssize_t n = ::read(fd, buffer, sizeof buffer - 1);
    ::close(fd);
    if (n <= 0)
        return false;
    buffer[n] = '\0';
    // "tid (name) S ...": the name may hold spaces and parentheses.
    const char *close = std::strrchr(buffer, ')');
    return close && close[1] == ' ' && close[2] == 'R';
}

// Processor time the thread has used; -1 once it has gone.
long long cpuNs(clockid_t clock)
{
    timespec ts{};
    if (clock_gettime(clock, &ts) != 0)
        return -1;
    return ts.tv_sec * 1'000'000'000LL + ts.tv_nsec;
}

}

ThreadPool::ThreadPool(Options options)
    : m_options(std::move(options))
{
    m_monitor = std::thread([this] { monitorLoop(); });
}

ThreadPool::~ThreadPool()
{
    std::map<std::thread::id, Worker> workers;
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
    for (auto &[id, worker] : workers)
        worker.thread.join();
}

void ThreadPool::async(std::function<void()> task)
{
    bool wasEmpty, needSpawn;
    {
        std::lock_guard lock(m_mutex);
        if (m_finished)
            return; // the task goes once the lock is released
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

bool ThreadPool::finish(std::chrono::milliseconds wait)
{
    std::deque<std::function<void()>> dropped;
    std::unique_lock lock(m_mutex);
    m_finished = true;
    dropped.swap(m_queue);
    return m_drained.wait_for(lock, wait, [this] { return m_running == 0; });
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
    m_workers[id].thread = std::move(thread);
}

// Joins workers that expired; they have left their loop, so this is quick.
void ThreadPool::reapLocked()
{
    for (const auto &id : m_exited) {
        auto it = m_workers.find(id);
        if (it != m_workers.end()) {
            it->second.thread.join();
            m_workers.erase(it);
        }
    }
    m_exited.clear();
}

void ThreadPool::workerLoop()
{
    Dispatch::applyToCurrentThread(m_options.qos, m_options.name.c_str());
    std::unique_lock lock(m_mutex);
    Worker &self = m_workers[std::this_thread::get_id()];
    self.tid = int(gettid());
    pthread_getcpuclockid(pthread_self(), &self.clock);
    for (;;) {
        if (!m_queue.empty()) {
            auto task = std::move(m_queue.front());
            m_queue.pop_front();
            ++m_started;
            ++m_running;
            self.busy->store(true);
            lock.unlock();
            task();
            task = nullptr;
            self.busy->store(false);
            lock.lock();
            if (--m_running == 0)
                m_drained.notify_all();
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
    // Workers found blocked at the end of the last stalled interval.
    std::vector<int> blocked;
    while (!m_stopping) {
        if (m_spawnRequests > 0) {
            for (; m_spawnRequests > 0; --m_spawnRequests)
                spawnLocked();
            blocked.clear();
            continue;
        }
        if (m_queue.empty()) {
            blocked.clear();
            m_monitorWake.wait(lock, [this] { return !m_queue.empty() || m_spawnRequests > 0 || m_stopping; });
            continue;
        }
        const std::vector<BusyWorker> before = busyWorkers(lock);
        if (m_stopping || m_spawnRequests > 0 || m_queue.empty())
            continue;
        const auto startedBefore = m_started;
        m_monitorWake.wait_for(lock, std::chrono::milliseconds(m_options.stallMs),
                               [this] { return m_stopping || m_spawnRequests > 0; });
        if (m_stopping || m_spawnRequests > 0)
            continue;
        const auto stalled = [&] { return !m_queue.empty() && m_started == startedBefore && m_idle == 0; };
        if (!stalled() || m_alive >= m_options.maxThreads) {
            blocked.clear();
            continue;
        }
        // A worker between two tasks is not blocked: it is about to take the next.
        const int stuck = blockedBusyWorkers(lock, before, blocked);
        if (!m_stopping && stalled() && m_alive - stuck < m_options.width && m_alive < m_options.maxThreads) {
            reapLocked();
            spawnLocked();
            blocked.clear();
        }
    }
}

std::vector<ThreadPool::BusyWorker> ThreadPool::busyWorkers(std::unique_lock<std::mutex> &lock) const
{
    std::vector<BusyWorker> busy;
    for (const auto &[id, worker] : m_workers)
        if (worker.busy->load() && worker.tid > 0)
            busy.push_back({worker.tid, worker.clock, worker.busy});
    lock.unlock();
    for (BusyWorker &worker : busy) {
        worker.cpuNs = cpuNs(worker.clock);
        worker.running = isRunnable(worker.tid);
    }
    lock.lock();
    return busy;
}

int ThreadPool::blockedBusyWorkers(std::unique_lock<std::mutex> &lock, const std::vector<BusyWorker> &before,
                                   std::vector<int> &blocked) const
{
    const std::vector<BusyWorker> now = busyWorkers(lock);
    const long long share = m_options.stallMs * 1'000'000LL / 8;
    std::vector<int> blockedNow;
    int stuck = 0;
    for (const BusyWorker &worker : now) {
        const auto was = std::find_if(before.begin(), before.end(),
                                      [&](const BusyWorker &b) { return b.tid == worker.tid; });
        const bool computed = was != before.end() && was->cpuNs >= 0 && worker.cpuNs - was->cpuNs >= share;
        // Asleep and still in its task is blocked; one that has left its task
        // since is not.
        if (computed || worker.running || !worker.inTask->load())
            continue;
        blockedNow.push_back(worker.tid);
        // Only blocked twice running counts: a short wait seldom spans two.
        if (std::find(blocked.begin(), blocked.end(), worker.tid) != blocked.end())
            ++stuck;
    }
    blocked = std::move(blockedNow);
    return stuck;
}
