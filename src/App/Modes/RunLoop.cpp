/*
 * Blocks the caller for about ms in a nested event loop, which a single-shot timer ends.
 */
#include "App/Modes/RunLoop.h"

#include <QEventLoop>
#include <QTimer>

void RunLoop::runFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}
