#include "App/SingleInstance.h"

#include "Platform/Environment.h"
#include "Platform/SystemLog.h"
#include "support/Spin.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

int openDescriptors()
{
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System).size());
}

}

TEST(SingleInstanceTest, ALaterStartHandsOverItsOptionsAndOnlyOurLinesCount)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("instance");
    EXPECT_FALSE(SingleInstance::tellRunning(StartOptions().message(), path));
    EXPECT_FALSE(SingleInstance::isRunning(path));

    QList<StartOptions> received;
    {
        SingleInstance running;
        ASSERT_EQ(running.listen(path), SingleInstance::Claim::listening);
        QObject::connect(&running, &SingleInstance::reopenRequested,
                         [&](const StartOptions &options) { received.append(options); });
        EXPECT_EQ(QFileInfo(path).permissions() & 0x77, 0);
        EXPECT_TRUE(SingleInstance::isRunning(path));

        for (const QByteArray &other : {QByteArray("quodlin reopen\nand more"), QByteArray("hello"), QByteArray(),
                                        QByteArray("quodlin reopen"), QByteArray(5000, 'x')}) {
            QLocalSocket socket;
            socket.connectToServer(path);
            ASSERT_TRUE(socket.waitForConnected(2000));
            socket.write(other);
            socket.flush();
            // The running program drops the connection, at the latest when it times out.
            EXPECT_TRUE(spinUntil([&] { return socket.state() == QLocalSocket::UnconnectedState; }));
        }
        EXPECT_TRUE(received.isEmpty());

        StartOptions asked;
        asked.show = true;
        asked.query = QStringLiteral("100% cat\nü");
        asked.onboarding = true;
        for (const StartOptions &options : {StartOptions(), asked}) {
            bool told = false;
            std::thread later([&] { told = SingleInstance::tellRunning(options.message(), path); });
            EXPECT_TRUE(spinUntil([&] { return !received.isEmpty(); }));
            later.join();
            EXPECT_TRUE(told);
            ASSERT_EQ(received.size(), 1);
            EXPECT_EQ(received.takeFirst(), options);
        }
    }
    EXPECT_FALSE(QFileInfo::exists(path));
}

TEST(SingleInstanceTest, IdleClientsAreBoundedAndDroppedAndALaterStartStillGetsThrough)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("instance");
    SingleInstance running;
    ASSERT_EQ(running.listen(path), SingleInstance::Claim::listening);
    int reopened = 0;
    QObject::connect(&running, &SingleInstance::reopenRequested, [&] { ++reopened; });

    const int before = openDescriptors();
    std::vector<std::unique_ptr<QLocalSocket>> idle;
    for (int i = 0; i < 60; ++i) {
        idle.push_back(std::make_unique<QLocalSocket>());
        idle.back()->connectToServer(path);
        ASSERT_TRUE(idle.back()->waitForConnected(2000));
        QCoreApplication::processEvents(); // the server accepts as it goes
    }
    const auto dropped = [&] {
        return std::count_if(idle.begin(), idle.end(), [](const auto &socket) {
            return socket->state() == QLocalSocket::UnconnectedState;
        });
    };
    // The server holds no more than its bound: 60 ends of ours, at most 8 of its own.
    EXPECT_LE(openDescriptors() - before, 60 + SingleInstance::maxClients);
    EXPECT_TRUE(spinUntil([&] { return dropped() >= 60 - SingleInstance::maxClients; }));

    // A start gets through while idle clients fill the bound...
    bool told = false;
    std::thread later([&] { told = SingleInstance::tellRunning(StartOptions().message(), path); });
    EXPECT_TRUE(spinUntil([&] { return reopened == 1; }));
    later.join();
    EXPECT_TRUE(told);
    // ...and each idle one is gone after its second.
    EXPECT_TRUE(spinUntil([&] { return dropped() == 60; }));
}

TEST(SingleInstanceTest, AServerThatStoppedIsLoggedAndListensAgain)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("instance");
    QStringList logged;
    SystemLog::setCapture([&](const QString &line) { logged.append(line); });
    SingleInstance running;
    ASSERT_EQ(running.listen(path), SingleInstance::Claim::listening);
    int reopened = 0;
    QObject::connect(&running, &SingleInstance::reopenRequested, [&] { ++reopened; });

    // No descriptor left when a client comes: the server's accept fails, and
    // Qt closes the server and removes its socket. The client is a bare
    // socket made before, so nothing on this side needs one.
    const int client = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(client, 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    ASSERT_LT(size_t(name.size()), sizeof(address.sun_path));
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    rlimit limit = {};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
    const rlimit low = {rlim_t(openDescriptors() + 8), limit.rlim_max};
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
    std::vector<int> fillers;
    for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;)
        fillers.push_back(fd);
    const bool connected = ::connect(client, reinterpret_cast<const sockaddr *>(&address), sizeof(address)) == 0;
    const bool stopped = connected && spinUntil([&] { return !QFileInfo::exists(path); }, 5000);
    for (int fd : fillers)
        ::close(fd);
    ::close(client);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &limit), 0);
    ASSERT_TRUE(connected);
    ASSERT_TRUE(stopped);

    EXPECT_TRUE(spinUntil([&] { return QFileInfo::exists(path); }));
    EXPECT_TRUE(logged.filter("single instance: the server stopped").size() >= 1) << logged.join('\n').toStdString();
    bool told = false;
    std::thread later([&] { told = SingleInstance::tellRunning(StartOptions().message(), path); });
    EXPECT_TRUE(spinUntil([&] { return reopened == 1; }));
    later.join();
    EXPECT_TRUE(told);
    SystemLog::setCapture({});
}

TEST(SingleInstanceTest, ASocketLeftByAProgramThatDiedIsReplaced)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("instance");
    QFile stale(path);
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.close();
    SingleInstance running;
    EXPECT_EQ(running.listen(path), SingleInstance::Claim::listening);
}

// Asking and listening are two steps; the lock beside the socket lets one
// start through, also while the one holding it does not listen yet.
TEST(SingleInstanceTest, OneStartHoldsTheLockAndTheNextTakesOverOnceItIsGone)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("instance");
    {
        SingleInstance first;
        ASSERT_EQ(first.listen(path), SingleInstance::Claim::listening);
        SingleInstance second;
        EXPECT_EQ(second.listen(path), SingleInstance::Claim::taken);
        EXPECT_TRUE(SingleInstance::isRunning(path));
    }
    EXPECT_FALSE(QFileInfo::exists(path));

    // Held by a start that has not listened yet, with a socket left by a program that died.
    const int held = ::open(QFile::encodeName(path + ".lock").constData(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    QFile stale(path);
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.close();
    SingleInstance later;
    EXPECT_EQ(later.listen(path), SingleInstance::Claim::taken);
    EXPECT_TRUE(QFileInfo::exists(path)); // not its to replace
    EXPECT_FALSE(SingleInstance::tellRunning(StartOptions().message(), path));
    ::close(held);
    EXPECT_EQ(later.listen(path), SingleInstance::Claim::listening);
    EXPECT_TRUE(SingleInstance::isRunning(path));
}

// A start finds the lock held: by one that listens a moment later (it is
// told), or by one on its way out (it takes the place once that is gone).
TEST(SingleInstanceTest, AStartWaitsForTheLocksHolderToListenOrToGo)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("instance");
    const QByteArray lock = QFile::encodeName(path + ".lock");
    const int held = ::open(lock.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    {
        SingleInstance nobody;
        EXPECT_EQ(nobody.claim(StartOptions().message(), path, 0), SingleInstance::Claim::taken);
    }

    // The holder listens once it is running and reads one line.
    QByteArray heard;
    std::thread holder([&] {
        const int server = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, QFile::encodeName(path).constData(), sizeof address.sun_path - 1);
        if (::bind(server, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 && ::listen(server, 1) == 0) {
            const int client = ::accept(server, nullptr, nullptr);
            char buffer[256];
            ssize_t n;
            while (!heard.endsWith('\n') && (n = ::read(client, buffer, sizeof buffer)) > 0)
                heard.append(buffer, n);
            ::close(client);
        }
        ::close(server);
    });
    SingleInstance second;
    EXPECT_EQ(second.claim(StartOptions().message(), path, 30000), SingleInstance::Claim::told);
    holder.join();
    EXPECT_EQ(heard, StartOptions().message());
    ::unlink(QFile::encodeName(path).constData());

    // The holder on its way out: listening no more, its lock gone a moment later.
    std::thread leaving([&] { ::close(held); });
    SingleInstance third;
    EXPECT_EQ(third.claim(StartOptions().message(), path, 30000), SingleInstance::Claim::listening);
    leaving.join();
    EXPECT_TRUE(SingleInstance::isRunning(path));
}

TEST(SingleInstanceTest, TheSocketLivesInTheRuntimeDirOnlyWhenThatIsOursAlone)
{
    const QString path = SingleInstance::socketPath();
    EXPECT_TRUE(path.startsWith(qEnvironmentVariable("XDG_RUNTIME_DIR") + "/Quodlin/"));
    EXPECT_EQ(QFileInfo(QFileInfo(path).path()).permissions() & 0x77, 0);

    // Shared, too open, or a link to our own folder: our cache folder instead, logged.
    QTemporaryDir dir;
    const QString shared = dir.filePath("shared");
    const QString open = dir.filePath("open");
    const QString link = dir.filePath("link");
    QDir().mkpath(shared);
    QDir().mkpath(open);
    ::chmod(QFile::encodeName(shared).constData(), 01777);
    ::chmod(QFile::encodeName(open).constData(), 0750);
    ::chmod(QFile::encodeName(dir.path()).constData(), 0700);
    QFile::link(dir.path(), link);
    QStringList logged;
    SystemLog::setCapture([&](const QString &line) { logged.append(line); });
    for (const QString &runtime : {shared, open, link, QStringLiteral("relative/run")}) {
        Environment::setForTesting(QHash<QString, QString>{{"XDG_RUNTIME_DIR", runtime}});
        const QString fallback = SingleInstance::socketPath();
        EXPECT_FALSE(fallback.startsWith(runtime)) << runtime.toStdString();
        EXPECT_TRUE(fallback.endsWith("/Quodlin/instance"));
        EXPECT_EQ(QFileInfo(QFileInfo(fallback).path()).permissions() & 0x77, 0);
        EXPECT_TRUE(logged.last().contains(runtime)) << logged.join('\n').toStdString();
    }
    // Ours, 0700: used.
    Environment::setForTesting(QHash<QString, QString>{{"XDG_RUNTIME_DIR", dir.path()}});
    EXPECT_EQ(SingleInstance::socketPath(), dir.path() + "/Quodlin/instance");
    Environment::setForTesting(std::nullopt);
    SystemLog::setCapture({});
}
