#include "App/SingleInstance.h"

#include "Platform/Environment.h"
#include "Platform/Paths.h"
#include "Platform/SystemLog.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kConnectMs = 1000;
constexpr int kAnswerMs = 2000;
constexpr int kWatchMs = 1000;

// The runtime folder serves only when it is ours alone: a real folder (no
// link), owned by us, mode 0700. A shared one would let another user's socket
// or link there stand in for ours.
bool isPrivateFolder(const QString &path)
{
    struct stat st = {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 07777) == 0700;
}

}

SingleInstance::SingleInstance(QObject *parent)
    : QObject(parent)
    , m_server(new QLocalServer(this))
    , m_watch(new QTimer(this))
{
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    m_server->setMaxPendingConnections(4);
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::accept);
    m_watch->setInterval(kWatchMs);
    connect(m_watch, &QTimer::timeout, this, &SingleInstance::watch);
}

SingleInstance::~SingleInstance()
{
    m_server->close(); // removes the socket file
    if (m_lock >= 0)
        ::close(m_lock); // the next start may take over
}

QString SingleInstance::socketPath()
{
    QString base = Paths::caches();
    if (const auto runtime = Environment::value(QStringLiteral("XDG_RUNTIME_DIR")); runtime && !runtime->isEmpty()) {
        if (QDir::isAbsolutePath(*runtime) && isPrivateFolder(*runtime))
            base = *runtime;
        else
            SystemLog::line(QStringLiteral("single instance: XDG_RUNTIME_DIR %1 is not a private folder of ours, "
                                           "using %2")
                                .arg(*runtime, base));
    }
    const QString folder = QDir(base).filePath(QStringLiteral("Quodlin"));
    Paths::makeFolder(folder);
    return QDir(folder).filePath(QStringLiteral("instance"));
}

bool SingleInstance::tellRunning(const QByteArray &message, const QString &path)
{
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(kConnectMs))
        return false;
    socket.write(message);
    if (!socket.waitForBytesWritten(kAnswerMs))
        return false;
    // The running program closes the connection once it has read the message.
    socket.waitForDisconnected(kAnswerMs);
    return true;
}

bool SingleInstance::isRunning(const QString &path)
{
    QLocalSocket socket;
    socket.connectToServer(path);
    const bool answered = socket.waitForConnected(kConnectMs);
    socket.abort();
    return answered;
}

SingleInstance::Claim SingleInstance::listen(const QString &path)
{
    m_path = path;
    if (m_lock < 0) {
        // Asking the running program and listening are two steps: between
        // them a start at the same moment could listen too. The lock decides.
        const int fd = ::open(QFile::encodeName(path + QStringLiteral(".lock")).constData(),
                              O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) {
            SystemLog::line(QStringLiteral("single instance: no lock beside %1: %2")
                                .arg(path, QString::fromLocal8Bit(std::strerror(errno))));
        } else if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            m_lock = fd;
        } else {
            const bool taken = errno == EWOULDBLOCK;
            ::close(fd);
            if (taken)
                return Claim::taken;
        }
    }
    m_watch->start();
    if (listenOrTakeOver())
        return Claim::listening;
    SystemLog::line(QStringLiteral("single instance: cannot listen on %1: %2").arg(path, m_server->errorString()));
    m_watch->stop();
    return Claim::failed;
}

SingleInstance::Claim SingleInstance::claim(const QByteArray &message, const QString &path, int waitMs)
{
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        if (tellRunning(message, path))
            return Claim::told;
        const Claim claimed = listen(path);
        if (claimed != Claim::taken || waited.elapsed() >= waitMs)
            return claimed;
        QThread::msleep(20);
    }
}

void SingleInstance::stopListening()
{
    m_watch->stop();
    m_server->close(); // removes the socket file; the lock stays until the end
}

void SingleInstance::watch()
{
    // Qt's server closes itself, and removes its socket, when accepting fails.
    if (m_server->isListening()) {
        m_stopped = false;
        return;
    }
    if (!m_stopped)
        SystemLog::line(QStringLiteral("single instance: the server stopped (%1), listening again")
                            .arg(m_server->errorString()));
    m_stopped = true;
    // Still failing (out of descriptors): the next tick tries again.
    listenOrTakeOver();
}

bool SingleInstance::listenOrTakeOver()
{
    if (m_server->listen(m_path))
        return true;
    // A socket left by a program that is gone is ours to take over.
    if (m_server->serverError() != QAbstractSocket::AddressInUseError || isRunning(m_path))
        return false;
    QLocalServer::removeServer(m_path);
    return m_server->listen(m_path);
}

void SingleInstance::accept()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        // At the bound the oldest goes: a start sends its line at once, so a
        // crowd of idle clients cannot keep it out.
        m_clients.removeAll(nullptr);
        if (m_clients.size() >= maxClients) {
            QLocalSocket *oldest = m_clients.takeFirst();
            oldest->abort();
            oldest->deleteLater();
        }
        m_clients.append(socket);
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // Anything but one of our lines, or nothing in time, is dropped.
        connect(socket, &QLocalSocket::readyRead, socket, [this, socket] {
            const QByteArray got = socket->peek(StartOptions::maxMessageBytes + 1);
            const qsizetype end = got.indexOf('\n');
            if (end < 0 && got.size() <= StartOptions::maxMessageBytes)
                return; // wait for the rest
            const std::optional<StartOptions> options =
                end == got.size() - 1 ? StartOptions::read(got) : std::nullopt;
            socket->disconnectFromServer();
            if (options)
                emit reopenRequested(*options);
        });
        QPointer<QLocalSocket> guarded(socket);
        QTimer::singleShot(messageMs, socket, [guarded] {
            if (guarded) {
                guarded->abort();
                guarded->deleteLater();
            }
        });
    }
}
