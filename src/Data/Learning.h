#pragma once
#include "Platform/Http.h"
#include "Platform/SerialQueue.h"

#include <QObject>
#include <QString>
#include <QStringList>

class QTimer;

// The opt-in usage events: one JSON line per pick in "events_pending.jsonl",
// uploaded in batches to "v1/events" once a minute while sharing is on. A
// batch moves to "events_inflight.jsonl" and is deleted only after a 200.
class Learning : public QObject
{
public:
    // folder: where the two queue files live; empty for the application's folder.
    explicit Learning(const QString &folder = {}, QObject *parent = nullptr);
    ~Learning() override;

    const QString &pendingPath() const { return m_pending; }
    const QString &inflightPath() const { return m_inflight; }

    // Starts the 60-second upload timer and uploads once now. GUI thread.
    void start();
    // One upload step, when sharing is on.
    void flush();
    // Queues one event; the caller passes only catalogue picks, while sharing is on.
    void recordPick(const QString &query, const QStringList &shown, const QString &picked, int position,
                    const QString &method);

    // Waits until the queue has done what was submitted before (tests).
    void drainForTesting();
    // A batch is on its way and its answer not yet handled (tests).
    bool uploadingForTesting();

private:
    void uploadStep();

    QString m_folder;
    QString m_pending;
    QString m_inflight;
    QTimer *m_timer = nullptr;
    // Only touched on m_queue: a batch is on its way; the instance is going.
    bool m_uploading = false;
    bool m_stopping = false;
    SerialQueue m_queue{QStringLiteral("learning"), Dispatch::QoS::utility};
    // After the queue: destroyed first, it waits for its completions, which
    // still find the queue alive.
    Http::Session m_session;
};
