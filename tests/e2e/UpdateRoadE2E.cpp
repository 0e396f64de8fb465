// The update road as a user and a publisher take it: the per-user install
// script puts one release in place, the release script makes the next one's
// archive and signed feed, a loopback server publishes them, and the program
// started from the install finds, downloads and installs the update by itself
// once idle, then the new version starts in its place.
#include "Desktop.h"
#include "Program.h"

#include "Settings/DebugFlags.h"
#include "Platform/Defaults.h"
#include "App/LoginItem.h"
#include "support/Events.h"
#include "support/FakeServer.h"
#include "support/Files.h"
#include "support/Spin.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>

namespace {

const QString kOld = QStringLiteral(ROAD_OLD_VERSION);
const QString kNew = QStringLiteral(ROAD_NEW_VERSION);

struct ScriptRun {
    int status = -1;
    QByteArray output;
};

// A script of the project, to its end, with what it printed.
ScriptRun script(const QString &name, const QStringList &args)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("bash"), QStringList{QStringLiteral(QUODLIN_SOURCE_DIR "/scripts/") + name} + args);
    const bool ended = process.waitForFinished(120000);
    return {ended && process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, process.readAll()};
}

// The running processes whose program is that file.
QList<qint64> processesOf(const QString &program)
{
    QList<qint64> found;
    for (const QString &pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const qint64 id = pid.toLongLong(&number);
        if (!number || QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).canonicalFilePath() != program)
            continue;
        // A zombie waits for a parent that is gone: it has ended.
        const QByteArray stat = readAll(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.contains(") Z "))
            found.append(id);
    }
    return found;
}

}

TEST(UpdateRoadE2E, AnInstalledReleaseUpdatesItselfFromASignedFeed)
{
    ASSERT_TRUE(E2e::waitForWindowManager());
    const QString root = QDir::homePath() + QStringLiteral("/.local/opt/app.quodlin.Quodlin");
    const QString launcher = root + QStringLiteral("/current/bin/quodlin");

    // The user's install: one version, `current` naming it, a menu entry that starts `current`.
    const ScriptRun install = script(QStringLiteral("install-user.sh"), {QStringLiteral(ROAD_OLD_BUILD)});
    ASSERT_EQ(install.status, 0) << install.output.toStdString();
    EXPECT_EQ(QFile::symLinkTarget(root + QStringLiteral("/current")), root + QStringLiteral("/versions/") + kOld);
    const QByteArray entry = readAll(qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/applications/quodlin.desktop"));
    EXPECT_TRUE(entry.contains("\nExec=" + LoginItem::quotedArgument(launcher).value_or(QString()).toUtf8() + "\n"))
        << entry.toStdString();

    // A release signed with a key the build does not trust would never install: refused.
    QTemporaryDir published;
    const QString otherKey = published.filePath(QStringLiteral("other.pem"));
    ASSERT_EQ(E2e::run(QStringLiteral(QUODLIN_SOURCE_DIR "/tools/sign-feed"), {QStringLiteral("new-key"), otherKey}).exitCode, 0);
    const ScriptRun mismatch = script(QStringLiteral("release.sh"), {otherKey, published.filePath(QStringLiteral("out")), QStringLiteral(ROAD_NEW_BUILD)});
    EXPECT_NE(mismatch.status, 0);
    EXPECT_TRUE(mismatch.output.contains("trusts another key")) << mismatch.output.toStdString();
    EXPECT_FALSE(QFileInfo::exists(published.filePath(QStringLiteral("out"))));

    // The publisher's release of the next version, published on the feed's own address.
    const ScriptRun release = script(QStringLiteral("release.sh"), {QStringLiteral(ROAD_KEY), published.path(), QStringLiteral(ROAD_NEW_BUILD)});
    ASSERT_EQ(release.status, 0) << release.output.toStdString();
    const QString archive = QStringLiteral("quodlin-%1.tar.gz").arg(kNew);
    FakeServer feed(QStringLiteral(ROAD_ADDRESS), ROAD_PORT);
    ASSERT_NE(feed.port(), 0) << "the road's address " ROAD_ADDRESS " is taken";
    feed.reply(QStringLiteral("/quodlin.feed"), {200, readAll(published.filePath(QStringLiteral("quodlin.feed")))});
    feed.reply(QLatin1Char('/') + archive, {200, readAll(published.filePath(archive))});

    // A user past the welcome and the tour starts the installed program and
    // dismisses the panel it greets with.
    DebugFlags::setOnboarded(true);
    DebugFlags::setTourSeen(true);
    E2e::DevServer catalogue;
    ASSERT_TRUE(catalogue.isServing()) << catalogue.output().toStdString();
    QTemporaryDir logs;
    QProcess old;
    // Files, not pipes: the new version inherits them and outlives this process.
    old.setStandardOutputFile(logs.filePath(QStringLiteral("out")));
    old.setStandardErrorFile(logs.filePath(QStringLiteral("err")));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("MEME_SERVER"), catalogue.url());
    old.setProcessEnvironment(env);
    old.start(launcher, {});
    ASSERT_TRUE(old.waitForStarted(10000));
    ASSERT_TRUE(spinUntil([&] { return !loggedEvents(QStringLiteral("panel_shown")).isEmpty()
                                           && E2e::panelVisible(old.processId()); }))
        << readAll(logs.filePath(QStringLiteral("err"))).toStdString();
    // Pressed again while the panel stays, as a hand would, should the first
    // press come before the panel holds the keyboard.
    QElapsedTimer pressed;
    ASSERT_TRUE(spinUntil([&] {
        if (!E2e::panelVisible(old.processId()))
            return true;
        if (!pressed.isValid() || pressed.elapsed() > 2000) {
            E2e::run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Escape")});
            pressed.start();
        }
        return false;
    }));

    // Its first check comes a minute after the start; the update is held until
    // the panel has been hidden for half a minute, then installed: the old
    // version ends and the new one starts from `current`.
    ASSERT_TRUE(spinUntil([&] { return old.state() == QProcess::NotRunning; }, 200000))
        << readAll(logs.filePath(QStringLiteral("err"))).toStdString();
    EXPECT_EQ(old.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(old.exitCode(), 0);
    EXPECT_EQ(feed.count(QLatin1Char('/') + archive), 1);
    EXPECT_EQ(QFile::symLinkTarget(root + QStringLiteral("/current")), root + QStringLiteral("/versions/") + kNew);
    EXPECT_TRUE(QFileInfo(root + QStringLiteral("/versions/") + kOld + QStringLiteral("/bin/quodlin")).isExecutable());
    const QList<QJsonObject> installs = loggedEvents(QStringLiteral("update_install"));
    ASSERT_EQ(installs.size(), 1);
    EXPECT_EQ(installs[0].value(QStringLiteral("from")).toString(), kOld);

    const QString newProgram =
        QFileInfo(root + QStringLiteral("/versions/") + kNew + QStringLiteral("/bin/quodlin")).canonicalFilePath();
    QList<qint64> running;
    ASSERT_TRUE(spinUntil([&] { return !(running = processesOf(newProgram)).isEmpty(); }))
        << readAll(logs.filePath(QStringLiteral("err"))).toStdString();
    // The new version takes the quiet-relaunch mark: it runs the version that was installed.
    ASSERT_TRUE(spinUntil([] { return !readAll(Defaults::standard().filePath()).contains("quietRelaunchAfterUpdate"); }));
    EXPECT_FALSE(readAll(logs.filePath(QStringLiteral("err"))).contains("did not install"));

    for (const qint64 pid : running)
        ::kill(pid_t(pid), SIGTERM);
    EXPECT_TRUE(spinUntil([&] { return processesOf(newProgram).isEmpty(); }, 10000));
}
