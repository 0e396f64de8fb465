#include "Platform/Dispatch.h"

#include "Platform/ThreadPool.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <array>
#include <chrono>
#include <mutex>

namespace {

ThreadPool &pool(Dispatch::QoS qos)
{
    static std::array<ThreadPool *, 4> pools{};
    static std::once_flag once;
    std::call_once(once, [] {
        const int cores = std::max(2, QThread::idealThreadCount());
        const char *names[] = {"q-interactive", "q-initiated", "q-utility", "q-background"};
        for (int i = 0; i < 4; ++i) {
            ThreadPool::Options options;
            options.width = cores;
            options.qos = static_cast<Dispatch::QoS>(i);
            options.name = names[i];
            // Never destroyed: work may still run while the process exits.
            pools[i] = new ThreadPool(options);
        }
    });
    return *pools[static_cast<int>(qos)];
}

// Made while the program starts, on the main thread, so that their threads
// start at normal priority whoever submits first.
[[maybe_unused]] const bool gPoolsMade = (pool(Dispatch::QoS::utility), true);

}

void Dispatch::main(std::function<void()> fn)
{
    if (QCoreApplication *app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, std::move(fn), Qt::QueuedConnection);
}

void Dispatch::after(int ms, QObject *context, std::function<void()> fn)
{
    QObject *target = context ? context : QCoreApplication::instance();
    if (!target)
        return;
    ms = std::max(ms, 0);
    if (QThread::currentThread() == target->thread()) {
        QTimer::singleShot(ms, target, std::move(fn));
        return;
    }
    // Timers start on their object's thread; the queued hop is dropped with the context.
    QMetaObject::invokeMethod(
        target, [ms, target, fn = std::move(fn)]() mutable { QTimer::singleShot(ms, target, std::move(fn)); },
        Qt::QueuedConnection);
}

void Dispatch::async(QoS qos, std::function<void()> fn)
{
    pool(qos).async(std::move(fn));
}

void Dispatch::finish(int waitMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(waitMs, 0));
    for (const QoS qos : {QoS::userInteractive, QoS::userInitiated, QoS::utility, QoS::background}) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pool(qos).finish(std::max(left, std::chrono::milliseconds(0)));
    }
}
