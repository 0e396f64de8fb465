/*
 * Turns many schedule() calls into one queued run, with m_pending shared between asking,
 * cancelling and running.
 */
#include "UI/Kit/Coalescer.h"

#include <QMetaMethod>

Coalescer::Coalescer(std::function<void()> run, QObject *parent) : QObject(parent), m_run(std::move(run)) {}

void Coalescer::watch(QObject *sender)
{
    const QMetaObject *meta = sender->metaObject();
    const QMetaMethod slot = staticMetaObject.method(staticMetaObject.indexOfSlot("schedule()"));
    // Starts past QObject's own methods: destroyed() can be had without arguments and would
    // schedule too.
    for (int i = QObject::staticMetaObject.methodCount(); i < meta->methodCount(); ++i) {
        const QMetaMethod m = meta->method(i);
        if (m.methodType() == QMetaMethod::Signal && m.parameterCount() == 0)
            connect(sender, m, this, slot);
    }
}

void Coalescer::schedule()
{
    if (m_pending)
        return;
    m_pending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // cancel() cannot take back the queued call, only clear the flag it checks here.
            if (!m_pending)
                return;
            // Cleared first, so m_run may schedule another call.
            m_pending = false;
            m_run();
        },
        Qt::QueuedConnection);
}
