#include "App/SingleInstance.h"

#include "support/Spin.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <thread>

TEST(SingleInstanceTest, ALaterStartReopensTheRunningOneAndOnlyItsMessageCounts)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("instance");
    EXPECT_FALSE(SingleInstance::tellRunning(path));

    int reopened = 0;
    {
        SingleInstance running;
        ASSERT_TRUE(running.listen(path));
        QObject::connect(&running, &SingleInstance::reopenRequested, [&] { ++reopened; });
        EXPECT_EQ(QFileInfo(path).permissions() & 0x77, 0);

        for (const QByteArray &other : {QByteArray("quodlin reopen\nand more"), QByteArray("hello"), QByteArray()}) {
            QLocalSocket socket;
            socket.connectToServer(path);
            ASSERT_TRUE(socket.waitForConnected(2000));
            socket.write(other);
            socket.flush();
            // The running program drops the connection, at the latest when it times out.
            EXPECT_TRUE(spinUntil([&] { return socket.state() == QLocalSocket::UnconnectedState; }));
        }
        EXPECT_EQ(reopened, 0);

        bool told = false;
        std::thread later([&] { told = SingleInstance::tellRunning(path); });
        EXPECT_TRUE(spinUntil([&] { return reopened == 1; }));
        later.join();
        EXPECT_TRUE(told);
    }
    EXPECT_FALSE(QFileInfo::exists(path));
}

TEST(SingleInstanceTest, ASocketLeftByAProgramThatDiedIsReplaced)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("instance");
    QFile stale(path);
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.close();
    SingleInstance running;
    EXPECT_TRUE(running.listen(path));
}

TEST(SingleInstanceTest, TheSocketLivesInAPrivateFolderOfTheRuntimeDir)
{
    const QString path = SingleInstance::socketPath();
    EXPECT_TRUE(path.startsWith(qEnvironmentVariable("XDG_RUNTIME_DIR") + "/Quodlin/"));
    EXPECT_EQ(QFileInfo(QFileInfo(path).path()).permissions() & 0x77, 0);
}
