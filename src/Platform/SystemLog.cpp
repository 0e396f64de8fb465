/*
 * Sends each line to stderr and syslog, or to the capture sink alone while one is set.
 */
#include "Platform/SystemLog.h"

#include <mutex>
#include <cstdio>
#include <syslog.h>

namespace {
std::mutex gMutex;
std::function<void(const QString &)> gCapture;
}

void SystemLog::line(const QString &text)
{
    {
        std::lock_guard lock(gMutex);
        if (gCapture) {
            // The sink runs with gMutex held, so it must not call line() or setCapture() itself.
            gCapture(text);
            return;
        }
    }
    const QByteArray utf8 = text.toUtf8();
    std::fprintf(stderr, "Quodlin: %s\n", utf8.constData());
    syslog(LOG_NOTICE, "%s", utf8.constData());
}

void SystemLog::setCapture(std::function<void(const QString &)> sink)
{
    std::lock_guard lock(gMutex);
    gCapture = std::move(sink);
}
