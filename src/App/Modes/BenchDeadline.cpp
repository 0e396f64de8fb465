/*
 * A single-shot timer, restarted by each arm, fires from the event loop, so it cannot interrupt a
 * step that blocks the thread.
 */
#include "App/Modes/BenchDeadline.h"

#include "App/Modes/ModeOutput.h"

BenchDeadline::BenchDeadline(QObject *parent)
    : QObject(parent)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        ModeOutput::print(m_message);
        ModeOutput::end(1);
    });
}

void BenchDeadline::arm(int ms, const QString &message)
{
    m_message = message;
    m_timer.start(ms);
}
