#pragma once
#include <QObject>
#include <QString>

class QLocalServer;

// One running program per user: the first start listens on a private local
// socket; a later start tells it to come forward and ends.
class SingleInstance : public QObject
{
    Q_OBJECT
public:
    explicit SingleInstance(QObject *parent = nullptr);
    ~SingleInstance() override;

    // $XDG_RUNTIME_DIR/Quodlin/instance (the folder made 0700), else the same
    // name in our cache folder.
    static QString socketPath();
    // The one message a later start sends.
    static const QByteArray reopenMessage;

    // True when a running program took the message.
    static bool tellRunning(const QString &path = socketPath());
    // Listens at the path, replacing a socket that no program answers on.
    bool listen(const QString &path = socketPath());

signals:
    void reopenRequested();

private:
    void accept();

    QLocalServer *m_server;
};
