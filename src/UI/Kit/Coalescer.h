#pragma once
#include <QObject>

#include <functional>

// Gathers a burst of change signals into one call at the next turn of the
// event loop: a search that republishes six fields relays out once.
class Coalescer : public QObject
{
    Q_OBJECT
public:
    explicit Coalescer(std::function<void()> run, QObject *parent = nullptr);

    // Every signal of the sender's that has no arguments schedules the call.
    void watch(QObject *sender);
    // Drops a pending call: its owner has just done the work itself.
    void cancel() { m_pending = false; }
    bool pending() const { return m_pending; }

public slots:
    // Asks for the call; repeated asks before it runs are one call.
    void schedule();

private:
    std::function<void()> m_run;
    bool m_pending = false;
};
