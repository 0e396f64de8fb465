/*
 * Turns a work class into a nice value and a name for the calling thread; on Linux both calls act
 * on that one thread, not the whole process.
 */
#include "Platform/QoS.h"

#include <pthread.h>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

namespace {
int niceValue(Dispatch::QoS qos)
{
    switch (qos) {
    case Dispatch::QoS::userInteractive:
    case Dispatch::QoS::userInitiated:
        return 0;
    case Dispatch::QoS::utility:
        return 5;
    case Dispatch::QoS::background:
        return 10;
    }
    return 0;
}
}

void Dispatch::applyToCurrentThread(QoS qos, const char *name)
{
    // Only ever lowers the priority, which needs no privilege; a failure keeps the default.
    if (const int nice = niceValue(qos); nice > 0)
        setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), nice);
    // Linux refuses a longer name outright (16 bytes with the final zero), so it is cut first.
    const std::string shortName = std::string(name).substr(0, 15);
    pthread_setname_np(pthread_self(), shortName.c_str());
}
