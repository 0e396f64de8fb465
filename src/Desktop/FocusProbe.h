#pragma once
#include "Desktop/Accessibility.h"

#include <QtGlobal>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

// Asks, one question at a time on its own worker thread, which kind of element
// of a process has the keyboard focus, and keeps the latest answer. A probe
// forgets the answer before it; an answer to a question asked before that
// probe is dropped, so a slow old answer never overwrites the fresh question.
class FocusProbe
{
public:
    using Ask = std::function<Accessibility::Focus(qint64 pid)>;

    // init runs once on the worker before the first question; false leaves
    // every answer unknown.
    explicit FocusProbe(Ask ask, std::function<bool()> init = {});
    // Waits for a question in progress.
    ~FocusProbe();

    void probe(qint64 pid);
    // The answer for this process id, unknown until it came.
    Accessibility::Focus focusOf(qint64 pid) const;

private:
    void run(std::function<bool()> init);

    const Ask m_ask;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::optional<qint64> m_pending;
    quint64 m_asked = 0; // grows with every probe
    qint64 m_answeredPid = 0;
    Accessibility::Focus m_answer = Accessibility::Focus::unknown;
    bool m_stop = false;
    std::thread m_worker; // last: starts once the fields exist
};
