#pragma once
#include "App/StartOptions.h"

#include <QList>
#include <QLocalSocket>
#include <QObject>
#include <QPointer>
#include <QString>

class QLocalServer;
class QTimer;

// One running program per user: the first start listens on a private local
// socket; a later start hands it its options and ends.
class SingleInstance : public QObject
{
    Q_OBJECT
public:
    // Clients held at once (a newer one takes the oldest one's place), and how
    // long one may take to send its line: a client that sends nothing, or too
    // slowly, costs the program nothing.
    static constexpr int maxClients = 8;
    static constexpr int messageMs = 1000;

    explicit SingleInstance(QObject *parent = nullptr);
    ~SingleInstance() override;

    // $XDG_RUNTIME_DIR/Quodlin/instance when that folder is ours alone (the
    // subfolder made 0700), else the same name in our cache folder.
    static QString socketPath();

    // True when a running program took the message.
    static bool tellRunning(const QByteArray &message = StartOptions().message(), const QString &path = socketPath());
    // Whether a program answers at the path; it is told nothing.
    static bool isRunning(const QString &path = socketPath());

    enum class Claim { listening, told, taken, failed };
    // Becomes the running program: takes the lock beside the path, so two
    // starts at the same moment cannot both pass, then listens at the path,
    // replacing a socket that no program answers on. taken: another program
    // holds the lock (it may not listen yet). Should the server stop (the
    // process out of descriptors), it is logged and listened again.
    Claim listen(const QString &path = socketPath());
    // The normal start: tells a running program the message (told), else
    // listens. A lock held by a start at the same moment that does not listen
    // yet, or by a program on its way out, is waited for up to waitMs: its
    // answer or the free lock, whichever comes first.
    Claim claim(const QByteArray &message, const QString &path, int waitMs);
    // On the way out: later starts wait for the lock instead of telling this
    // program, which no longer reads them.
    void stopListening();

signals:
    void reopenRequested(const StartOptions &options);

private:
    // Listens on m_path, taking over a socket no running program answers.
    bool listenOrTakeOver();
    void accept();
    void watch();

    QLocalServer *m_server;
    QTimer *m_watch;
    QString m_path;
    QList<QPointer<QLocalSocket>> m_clients; // oldest first
    bool m_stopped = false; // logged once until it listens again
    int m_lock = -1; // held for the program's life
};
