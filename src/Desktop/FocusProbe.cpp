/*
 * Runs a worker that sleeps until probe() leaves a process id, asks about it, and stores the
 * answer for focusOf(). There is one pending slot, so a newer probe replaces one not yet taken up.
 * m_mutex guards the state the threads share.
 */
#include "Desktop/FocusProbe.h"

FocusProbe::FocusProbe(Ask ask, std::function<bool()> init)
    : m_ask(std::move(ask))
    , m_worker([this, init = std::move(init)] { run(init); })
{
}

FocusProbe::~FocusProbe()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_one();
    m_worker.join();
}

void FocusProbe::run(std::function<bool()> init)
{
    // The thread ends here; probes are still accepted but never answered.
    if (init && !init())
        return;
    for (;;) {
        qint64 pid;
        quint64 asked;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stop || m_pending.has_value(); });
            if (m_stop)
                return;
            pid = *m_pending;
            asked = m_asked;
            m_pending.reset();
        }
        // Asked without the lock, so probe() and focusOf() need not wait for a slow application.
        const Accessibility::Focus focus = m_ask(pid);
        std::lock_guard lock(m_mutex);
        if (asked != m_asked)
            continue; // probed again meanwhile: this answer is older than the question
        m_answeredPid = pid;
        m_answer = focus;
    }
}

void FocusProbe::probe(qint64 pid)
{
    if (pid <= 0)
        return;
    std::lock_guard lock(m_mutex);
    m_pending = pid;
    ++m_asked;
    m_answeredPid = 0;
    m_wake.notify_one();
}

Accessibility::Focus FocusProbe::focusOf(qint64 pid) const
{
    std::lock_guard lock(m_mutex);
    return pid > 0 && m_answeredPid == pid ? m_answer : Accessibility::Focus::unknown;
}
