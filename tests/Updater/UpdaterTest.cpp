/*
 * Checks how Updater stands between the update controller and the rest of the program: whether
 * Info allows a controller, when a held update may be installed and what the next start is told. A
 * held install waits in installNow until isIdle agrees, then a flag and a version are left in
 * Defaults, which takeQuietRelaunch reads and removes. Defaults and the Info override are shared
 * by the whole process, so the fixture clears its keys before a test and the override after it.
 */
#include "App/Updater.h"

#include "Insert/Toast.h"
#include "Platform/Defaults.h"
#include "Platform/Info.h"
#include "Update/SoftwareUpdateFixtures.h"
#include "Platform/SystemLog.h"
#include "support/Events.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

const QString kAutomatic = QLatin1String(SoftwareUpdate::kAutomaticKey);
const QString kQuiet = QLatin1String(Updater::kQuietRelaunchKey);
const QString kQuietVersion = QLatin1String(Updater::kQuietRelaunchVersionKey);

struct UpdaterTest : ::testing::Test {
    void SetUp() override
    {
        for (const QString &key : {kAutomatic, kQuiet, kQuietVersion})
            Defaults::standard().remove(key);
        root = UpdateFixtures::makeInstall(QFileInfo(dir.path()).canonicalFilePath(), QStringLiteral("0.1.0"));
        program = root + QStringLiteral("/current/bin/quodlin");
    }
    void TearDown() override { Info::setForTesting(std::nullopt); }

    // An undefined argument leaves its key out of Info, which is a different case from a key with
    // an empty value.
    void useInfo(const QJsonValue &feed, const QJsonValue &key)
    {
        QJsonObject keys{{QStringLiteral("CFBundleShortVersionString"), QStringLiteral("0.1.0")}};
        if (!feed.isUndefined())
            keys.insert(QLatin1String(SoftwareUpdate::kFeedUrlKey), feed);
        if (!key.isUndefined())
            keys.insert(QLatin1String(SoftwareUpdate::kPublicKeyKey), key);
        Info::setForTesting(keys);
    }

    QTemporaryDir dir;
    QString root, program;
    const QString key = UpdateFixtures::KeyPair().publicBase64();
};

// Fires the timer's signal directly rather than waiting for its interval. ASSERT_TRUE returns only
// from this helper, so a missing timer is reported and the calling test goes on.
void fireTimer(QTimer *timer)
{
    ASSERT_TRUE(timer);
    QMetaObject::invokeMethod(timer, "timeout");
}

}

TEST_F(UpdaterTest, InfoDecidesWhetherThereIsAController)
{
    struct Case {
        const char *what;
        QJsonValue feed, key;
        bool controller;
    };
    // Plain http is refused for another host and accepted for the loopback address, and the scheme
    // has to be written in lower case.
    const Case cases[] = {
        {"no feed", QJsonValue::Undefined, key, false},
        {"feed not text", 42, key, false},
        {"no key", QStringLiteral("https://updates.example/feed"), QJsonValue::Undefined, false},
        {"empty key", QStringLiteral("https://updates.example/feed"), QString(), false},
        {"http to another host", QStringLiteral("http://updates.example/feed"), key, false},
        {"capital scheme", QStringLiteral("HTTPS://updates.example/feed"), key, false},
        {"valid pair", QStringLiteral("https://updates.example/feed"), key, true},
        {"http to loopback", QStringLiteral("http://127.0.0.1:9/feed"), key, true},
    };
    for (const Case &c : cases) {
        useInfo(c.feed, c.key);
        Updater updater(program);
        EXPECT_EQ(updater.hasController(), c.controller) << c.what;
        EXPECT_FALSE(updater.pendingVersion) << c.what;
        // Until the program supplies its own rule, isIdle answers no, so a held update would wait.
        EXPECT_FALSE(updater.isIdle()) << c.what;
        // No controller: nothing to answer, nothing written.
        updater.checkForUpdates();
        // The automatic setting gets its default only along with a controller: for "no key" it
        // must still be undefined, for "valid pair" it must be there.
        EXPECT_EQ(Defaults::standard().value(kAutomatic).isUndefined(), !c.controller) << c.what;
        // Removed so that the next case starts with the setting absent again.
        Defaults::standard().remove(kAutomatic);
    }

    // A packaged program never updates itself.
    useInfo(QStringLiteral("https://updates.example/feed"), key);
    EXPECT_FALSE(Updater(QStringLiteral("/usr/bin/quodlin")).hasController());
}

TEST_F(UpdaterTest, AutomaticUpdatesDefaultOnlyWhenAbsent)
{
    useInfo(QStringLiteral("https://updates.example/feed"), key);
    {
        Updater updater(program);
        EXPECT_EQ(Defaults::standard().value(kAutomatic), QJsonValue(true));
        EXPECT_TRUE(updater.automaticallyUpdates());
        updater.setAutomaticallyUpdates(false);
    }
    // A stored value is kept even when it is not a boolean, and the text "no" counts as off.
    for (const QJsonValue &kept : {QJsonValue(false), QJsonValue(QStringLiteral("no"))}) {
        Defaults::standard().set(kAutomatic, kept);
        Updater updater(program);
        EXPECT_EQ(Defaults::standard().value(kAutomatic), kept);
        EXPECT_FALSE(updater.automaticallyUpdates());
    }
}

TEST_F(UpdaterTest, HoldsUntilIdleThenInstallsAndMarksAQuietRelaunch)
{
    // The program's rule, on a clock the test moves: idle once the panel has
    // been hidden for more than 30 seconds.
    qint64 now = 0, lastHidden = 0;
    bool panelVisible = true;
    int asked = 0;
    Updater updater(program);
    // Takes the place of the default rule and counts the question before answering it, so the test
    // sees how often the updater asks.
    updater.isIdle = [&] {
        ++asked;
        return !panelVisible && now - lastHidden > 30000;
    };

    int installs = 0, replaced = 0;
    EXPECT_TRUE(updater.holdUntilIdle(QStringLiteral("0.1.5"), [&] { ++replaced; }));
    // A newer update replaces the one being held; the first callback is dropped and must not run
    // later.
    EXPECT_TRUE(updater.holdUntilIdle(QStringLiteral("0.2.0"), [&] { ++installs; }));
    EXPECT_EQ(updater.pendingVersion, QStringLiteral("0.2.0"));
    ASSERT_TRUE(updater.idleTimer);
    EXPECT_TRUE(updater.idleTimer->isActive());
    EXPECT_EQ(updater.idleTimer->interval(), 20000);
    EXPECT_FALSE(updater.idleTimer->isSingleShot());

    QCoreApplication::processEvents();
    EXPECT_EQ(asked, 2); // each hold asked once at once
    EXPECT_EQ(installs + replaced, 0);

    // Attending to the update clears the announcement only.
    updater.clearPendingVersion();
    EXPECT_FALSE(updater.pendingVersion);
    EXPECT_TRUE(updater.installNow);

    panelVisible = false;
    lastHidden = now = 1000;
    // The clock now reads 31000 with the panel hidden at 1000, which is 30000 and not more than
    // 30000, so the update stays held and the timer stays.
    now += 30000;
    fireTimer(updater.idleTimer.get());
    EXPECT_EQ(installs, 0);
    EXPECT_TRUE(updater.idleTimer);
    EXPECT_FALSE(Defaults::standard().boolValue(kQuiet));

    // At 30500 ms the limit is passed, so the install runs, and the timer and the callback are
    // dropped.
    now += 500;
    fireTimer(updater.idleTimer.get());
    EXPECT_EQ(installs, 1);
    EXPECT_EQ(replaced, 0);
    EXPECT_FALSE(updater.idleTimer);
    EXPECT_FALSE(updater.installNow);
    EXPECT_EQ(Defaults::standard().value(kQuiet), QJsonValue(true));
    EXPECT_EQ(Defaults::standard().value(kQuietVersion), QJsonValue(QStringLiteral("0.2.0")));
    const QList<QJsonObject> events = loggedEvents(QStringLiteral("update_install"));
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events[0].value(QStringLiteral("from")), QJsonValue(QStringLiteral(QUODLIN_VERSION)));
    EXPECT_EQ(events[0].value(QStringLiteral("silent")), QJsonValue(true));

    // The callback went with the install, so asking again while still idle has nothing to run.
    updater.installIfIdle();
    EXPECT_EQ(installs, 1);

    // Already idle when the update is ready: installed by the queued check.
    Info::setForTesting(QJsonObject{});
    EXPECT_TRUE(updater.holdUntilIdle(QStringLiteral("0.3.0"), [&] { ++installs; }));
    // The clock still shows 30500 ms of idle time, yet the hold returns before installing, because
    // its first check runs from the event loop.
    EXPECT_EQ(installs, 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(installs, 2);
    EXPECT_EQ(Defaults::standard().value(kQuietVersion), QJsonValue(QStringLiteral("0.3.0")));
    // The empty Info has no version to report, so the entry says "?" instead.
    EXPECT_EQ(loggedEvents(QStringLiteral("update_install")).value(1).value(QStringLiteral("from")), QJsonValue(QStringLiteral("?")));
}

TEST_F(UpdaterTest, AnUpdateLeftToTheProgramIsAnnouncedWithAToast)
{
    Updater updater(program);
    // An update already shown to the user needs no announcement, so nothing becomes pending.
    updater.noteUpdateShown(true, QStringLiteral("0.2.0"));
    EXPECT_FALSE(updater.pendingVersion);
    updater.noteUpdateShown(false, QStringLiteral("0.2.0"));
    EXPECT_EQ(updater.pendingVersion, QStringLiteral("0.2.0"));
    EXPECT_EQ(Toast::currentText(), QStringLiteral("Gorvane 0.2.0 is ready. System tray icon (or ⋯) → Install update."));
    EXPECT_TRUE(updater.remindsGently());
    EXPECT_FALSE(updater.showsScheduledUpdate(false));
    EXPECT_TRUE(updater.showsScheduledUpdate(true));
    updater.userAttended();
    EXPECT_FALSE(updater.pendingVersion);
    // Announced a second time, because willFinishUpdate has to clear the pending version just as
    // userAttended does.
    updater.noteUpdateShown(false, QStringLiteral("0.2.0"));
    updater.willFinishUpdate();
    EXPECT_FALSE(updater.pendingVersion);
}

TEST_F(UpdaterTest, OnlyTheVersionTheUpdateInstalledIsGreetedQuietly)
{
    QStringList lines;
    // The capture refers to the local list, so it must be taken out again before the test returns.
    SystemLog::setCapture([&](const QString &line) { lines << line; });
    Info::setForTesting(QJsonObject{{QStringLiteral("CFBundleShortVersionString"), QStringLiteral("0.2.0")}});
    struct Case {
        const char *what;
        QJsonValue flag, target;
        bool quiet, logged;
    };
    // The running version is 0.2.0, so a set flag with that target gives a quiet start. A target
    // of 0.3.0 means the expected version is not the one running, so the start is not quiet and
    // one line is logged. Without the flag the target is ignored and nothing is logged.
    const Case cases[] = {
        {"installed", true, QStringLiteral("0.2.0"), true, false},
        {"install failed", true, QStringLiteral("0.3.0"), false, true},
        {"no target", true, QJsonValue::Undefined, false, true},
        {"flag cleared", false, QStringLiteral("0.2.0"), false, false},
        {"nothing", QJsonValue::Undefined, QJsonValue::Undefined, false, false},
    };
    for (const Case &c : cases) {
        lines.clear();
        Defaults::standard().set(kQuiet, c.flag);
        Defaults::standard().set(kQuietVersion, c.target);
        EXPECT_EQ(Updater::takeQuietRelaunch(), c.quiet) << c.what;
        // Both marks are removed whatever the answer, so a stale one cannot quiet a later start.
        EXPECT_TRUE(Defaults::standard().value(kQuiet).isUndefined()) << c.what;
        EXPECT_TRUE(Defaults::standard().value(kQuietVersion).isUndefined()) << c.what;
        EXPECT_EQ(lines.size(), c.logged ? 1 : 0) << c.what;
    }
    EXPECT_FALSE(Updater::takeQuietRelaunch());
    SystemLog::setCapture({});
}
