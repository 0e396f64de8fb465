/*
 * Keeps one program per user by means of a local socket. A later start calls tellRunning(), which
 * sends a fixed message and waits for the other side to hang up; the running program has called
 * listen(), and accept() checks what arrives and emits reopenRequested(). listen() also uses
 * tellRunning() to tell a live socket from one left behind.
 */
#include "App/SingleInstance.h"

#include "Platform/Environment.h"
#include "Platform/Paths.h"
#include "Platform/SystemLog.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QTimer>

namespace {

constexpr int kConnectMs = 1000;
constexpr int kMessageMs = 2000;

}

const QByteArray SingleInstance::reopenMessage = QByteArrayLiteral("quodlin reopen\n");

SingleInstance::SingleInstance(QObject *parent)
    : QObject(parent)
    , m_server(new QLocalServer(this))
{
    // Limits access to the socket to the user who runs the program.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    m_server->setMaxPendingConnections(4);
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::accept);
}

SingleInstance::~SingleInstance()
{
    m_server->close(); // removes the socket file
}

QString SingleInstance::socketPath()
{
    const auto runtime = Environment::value(QStringLiteral("XDG_RUNTIME_DIR"));
    // An unset or relative runtime folder is passed over for the cache folder.
    const QString base = runtime && QDir::isAbsolutePath(*runtime) ? *runtime : Paths::caches();
    const QString folder = QDir(base).filePath(QStringLiteral("Quodlin"));
    Paths::makeFolder(folder);
    return QDir(folder).filePath(QStringLiteral("instance"));
}

// Blocks for up to 1000 ms to connect, 2000 ms to write and 2000 ms for the hang-up, so 5 seconds
// at worst.
bool SingleInstance::tellRunning(const QString &path)
{
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(kConnectMs))
        return false;
    socket.write(reopenMessage);
    if (!socket.waitForBytesWritten(kMessageMs))
        return false;
    // The running program closes the connection once it has read the message.
    socket.waitForDisconnected(kMessageMs);
    // The message was written, so a missed hang-up still counts as told.
    return true;
}

bool SingleInstance::listen(const QString &path)
{
    if (m_server->listen(path))
        return true;
    // The address can be in use by a live program or by a file that outlived its program. Only
    // when nobody takes the message is the file removed; a live program keeps its socket and gets
    // a reopen request.
    if (m_server->serverError() == QAbstractSocket::AddressInUseError && !tellRunning(path)) {
        QLocalServer::removeServer(path);
        if (m_server->listen(path))
            return true;
    }
    SystemLog::line(QStringLiteral("single instance: cannot listen on %1: %2").arg(path, m_server->errorString()));
    return false;
}

void SingleInstance::accept()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        QPointer<QLocalSocket> guarded(socket);
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // Anything but the exact message, or nothing in time, is dropped.
        connect(socket, &QLocalSocket::readyRead, socket, [this, socket] {
            // Peeking leaves the bytes in place, so each call sees the message from its start. The
            // message has 15 bytes and 16 are asked for: "quod" waits for more, while a 16th byte
            // makes the comparison fail.
            const QByteArray got = socket->peek(reopenMessage.size() + 1);
            if (got.size() < reopenMessage.size() && reopenMessage.startsWith(got))
                return; // wait for the rest
            const bool ok = got == reopenMessage;
            // Hanging up before the signal lets the waiting start go without sitting through
            // whatever the signal sets off.
            socket->disconnectFromServer();
            if (ok)
                emit reopenRequested();
        });
        QTimer::singleShot(kMessageMs, socket, [guarded] {
            if (guarded)
                guarded->disconnectFromServer();
        });
    }
}
