/*
 * Drives a Controller from feed to relaunch against a loopback server and a real install in a
 * temporary folder. A check fetches the signed feed and compares versions, and an accepted update
 * is then downloaded, unpacked and switched to. What a user's check finds is shown through the
 * driver, while a background check goes to the delegate. Network replies arrive on the event loop,
 * so the tests wait with spinUntil for a recorded effect before they assert. The last test covers
 * how the controller's setup is read from Info.
 */
#include "Update/SoftwareUpdate.h"
#include "Update/SoftwareUpdateFixtures.h"

#include "Platform/Defaults.h"
#include "Platform/Info.h"
#include "support/FakeServer.h"
#include "support/Spin.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

using namespace SoftwareUpdate;

namespace {

struct RecordingDelegate : Delegate {
    // Keeps the install callback instead of running it, and returns true to tell the controller
    // that the delegate has taken it over. A test then picks the moment by calling installHeld.
    bool holdUntilIdle(const QString &version, std::function<void()> install) override
    {
        held = version;
        installHeld = std::move(install);
        return true;
    }
    bool remindsGently() override { return true; }
    // Leaves a background find to the program's own reminder unless focus is immediate, so the
    // tests see it recorded as not handled.
    bool showsScheduledUpdate(bool immediateFocus) override { return immediateFocus; }
    void noteUpdateShown(bool handled, const QString &version) override { shown.append({handled, version}); }
    void userAttended() override { ++attended; }
    void willFinishUpdate() override { ++finished; }

    QString held;
    std::function<void()> installHeld;
    QList<QPair<bool, QString>> shown;
    int attended = 0, finished = 0;
};

// Answers from inside showUpdateFound, before that call returns, unless defer is set, so the
// controller has to cope with both an immediate and a late answer.
struct AnsweringDriver : UserDriver {
    void showUpdateFound(const QString &version, std::function<void(bool)> answer) override
    {
        found.append(version);
        if (defer)
            pending = std::move(answer);
        else
            answer(install);
    }
    void showUpToDate(const QString &version) override { upToDate.append(version); }
    void showDownloading(const QString &version) override { downloading.append(version); }
    void showFailure(const QString &reason) override { failures.append(reason); }

    bool install = true;
    bool defer = false; // keeps the answer in pending, as an open dialog does
    std::function<void(bool)> pending;
    QStringList found, upToDate, downloading, failures;
};

// A loopback update server offering 0.2.0 to an install of 0.1.0.
struct SoftwareUpdateRoad : ::testing::Test {
    void SetUp() override
    {
        root = UpdateFixtures::makeInstall(QFileInfo(dir.path()).canonicalFilePath(), QStringLiteral("0.1.0"));
        archive = UpdateFixtures::release(QStringLiteral("0.2.0"));
        serve(QStringLiteral("0.2.0"), archive);
        // Defaults outlive a fixture and several tests turn this setting on, so a leftover value
        // would make a later background check download by itself.
        Defaults::standard().remove(QLatin1String(kAutomaticKey));
    }
    // Replaces feed and archive together, so the signed size and checksum fit the bytes offered. A
    // test that wants them to differ must replace the archive reply after calling this.
    void serve(const QString &version, const QByteArray &offered)
    {
        server.reply(QStringLiteral("/feed"),
                     {200, keys.sign(UpdateFixtures::feedBody(version, QStringLiteral("q-%1.tar.gz").arg(version), offered))});
        server.reply(QStringLiteral("/q-%1.tar.gz").arg(version), {200, offered});
    }
    std::unique_ptr<Controller> controller()
    {
        auto made = std::make_unique<Controller>(
            SoftwareUpdate::Setup{server.url(QStringLiteral("feed")), keys.publicKey, QStringLiteral("0.1.0"), InstallRoot(root)},
            delegate, driver);
        // Records the launcher path instead of starting a second program from the test.
        made->setRelaunch([this](const QString &launcher) { relaunched.append(launcher); });
        return made;
    }

    // Controllers are locals of the test bodies, so they are destroyed before the server, delegate
    // and driver they work with.
    QTemporaryDir dir;
    QString root;
    QByteArray archive;
    UpdateFixtures::KeyPair keys;
    FakeServer server;
    RecordingDelegate delegate;
    AnsweringDriver driver;
    QStringList relaunched;
};

}

TEST_F(SoftwareUpdateRoad, UserCheckDownloadsVerifiesInstallsAndStartsTheNewVersion)
{
    // The archive is fetched through a redirect, as from a mirror.
    server.reply(QStringLiteral("/feed"),
                 {200, keys.sign(UpdateFixtures::feedBody(QStringLiteral("0.2.0"), QStringLiteral("get/q.tar.gz"), archive))});
    // The location is relative to the server and leads to the archive that SetUp already serves.
    server.reply(QStringLiteral("/get/q.tar.gz"), {302, {}, {{"Location", "/q-0.2.0.tar.gz"}}});
    auto updates = controller();
    updates->checkForUpdates();
    // Waiting for either outcome lets a failure show at once with its reason, rather than as a
    // timeout.
    ASSERT_TRUE(spinUntil([&] { return !relaunched.isEmpty() || !driver.failures.isEmpty(); }));
    ASSERT_EQ(driver.failures, QStringList());
    EXPECT_EQ(driver.found, QStringList{QStringLiteral("0.2.0")});
    EXPECT_EQ(driver.downloading, QStringList{QStringLiteral("0.2.0")});
    EXPECT_EQ(delegate.shown, (QList<QPair<bool, QString>>{{true, QStringLiteral("0.2.0")}}));
    EXPECT_EQ(delegate.attended, 1);
    EXPECT_EQ(delegate.finished, 1);

    EXPECT_EQ(server.count(QStringLiteral("/q-0.2.0.tar.gz")), 1);
    EXPECT_EQ(relaunched, QStringList{root + QStringLiteral("/current/bin/quodlin")});
    EXPECT_EQ(InstallRoot(root).currentVersion(), QStringLiteral("0.2.0"));
    EXPECT_EQ(UpdateFixtures::runProgram(relaunched.value(0)), QStringLiteral("0.2.0"));
    EXPECT_TRUE(QFileInfo(root + QStringLiteral("/versions/0.1.0/bin/quodlin")).isExecutable());
    EXPECT_TRUE(QDir(root).entryList({QStringLiteral(".staging-*")}, QDir::Dirs | QDir::Hidden).isEmpty());
}

TEST_F(SoftwareUpdateRoad, UserCheckAnswersUpToDateAndFailuresInPlainWords)
{
    auto updates = controller();
    // The feed now offers the version that already runs, so there is nothing newer to install.
    serve(QStringLiteral("0.1.0"), archive);
    updates->checkForUpdates();
    ASSERT_TRUE(spinUntil([&] { return !driver.upToDate.isEmpty(); }));
    EXPECT_EQ(driver.upToDate, QStringList{QStringLiteral("0.1.0")});

    // The archive served is not the one the feed signed.
    serve(QStringLiteral("0.2.0"), archive);
    QByteArray tampered = archive;
    // Flips one bit and keeps the length, so the checksum has to tell the two archives apart.
    tampered[100] = char(tampered[100] ^ 0x20);
    server.reply(QStringLiteral("/q-0.2.0.tar.gz"), {200, tampered});
    updates->checkForUpdates();
    ASSERT_TRUE(spinUntil([&] { return !driver.failures.isEmpty(); }));
    EXPECT_TRUE(driver.failures.value(0).contains(QStringLiteral("checksum"))) << driver.failures.value(0).toStdString();
    EXPECT_EQ(InstallRoot(root).currentVersion(), QStringLiteral("0.1.0"));
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/versions/0.2.0")));
    EXPECT_TRUE(relaunched.isEmpty());

    // Neither more nor fewer bytes than the feed signed.
    server.reply(QStringLiteral("/q-0.2.0.tar.gz"), {200, archive + "more"});
    updates->checkForUpdates();
    // Failures add up within the test, so each wait expects one more than the last.
    ASSERT_TRUE(spinUntil([&] { return driver.failures.size() == 2; }));
    // A wrong length has messages of its own, which shows that the size is checked apart from the
    // checksum: extra bytes give "more than", and one missing byte gives "instead of".
    EXPECT_TRUE(driver.failures.value(1).contains(QStringLiteral("more than"))) << driver.failures.value(1).toStdString();
    server.reply(QStringLiteral("/q-0.2.0.tar.gz"), {200, archive.chopped(1)});
    updates->checkForUpdates();
    ASSERT_TRUE(spinUntil([&] { return driver.failures.size() == 3; }));
    EXPECT_TRUE(driver.failures.value(2).contains(QStringLiteral("instead of"))) << driver.failures.value(2).toStdString();
    EXPECT_EQ(InstallRoot(root).currentVersion(), QStringLiteral("0.1.0"));

    server.reply(QStringLiteral("/feed"), {404});
    updates->checkForUpdates();
    ASSERT_TRUE(spinUntil([&] { return driver.failures.size() == 4; }));
    EXPECT_TRUE(driver.failures.value(3).contains(QStringLiteral("404"))) << driver.failures.value(3).toStdString();
}

// A feed that drips a byte now and then ends the check with a failure the
// user is shown, and the next check runs instead of "already checking".
TEST_F(SoftwareUpdateRoad, ADrippingFeedEndsTheCheckWithAFailureAndLetsTheNextOneRun)
{
    server.replyOnce(QStringLiteral("/feed"), FakeServer::Reply(200, QByteArray(1000, ' ')).withDrip(200));
    // The dripping reply serves the first request only; this standing reply answers the second
    // check.
    serve(QStringLiteral("0.1.0"), archive);
    SoftwareUpdate::Setup setup{server.url(QStringLiteral("feed")), keys.publicKey, QStringLiteral("0.1.0"), InstallRoot(root)};
    // The thousand dripped bytes cannot all arrive within 300 ms, so the deadline is what ends the
    // first check.
    setup.feedDeadlineMs = 300;
    Controller updates(setup, delegate, driver);
    updates.checkForUpdates();
    ASSERT_TRUE(spinUntil([&] { return !driver.failures.isEmpty(); }));
    EXPECT_EQ(driver.failures, QStringList{QStringLiteral("The update server did not answer in time.")});

    updates.checkForUpdates();
    ASSERT_TRUE(spinUntil([&] { return !driver.upToDate.isEmpty() || driver.failures.size() > 1; }));
    EXPECT_EQ(driver.failures.size(), 1);
    EXPECT_EQ(driver.upToDate, QStringList{QStringLiteral("0.1.0")});
}

TEST_F(SoftwareUpdateRoad, BackgroundCheckHoldsADownloadedUpdateOrAnnouncesIt)
{
    auto updates = controller();
    updates->checkInBackground();
    ASSERT_TRUE(spinUntil([&] { return delegate.shown.size() == 1; }));
    // Not automatic: announced gently, nothing downloaded.
    EXPECT_EQ(delegate.shown.value(0), qMakePair(false, QStringLiteral("0.2.0")));
    EXPECT_TRUE(driver.found.isEmpty());
    EXPECT_EQ(server.count(QStringLiteral("/q-0.2.0.tar.gz")), 0);

    updates->setAutomaticallyDownloadsUpdates(true);
    EXPECT_TRUE(updates->automaticallyDownloadsUpdates());
    updates->checkInBackground();
    ASSERT_TRUE(spinUntil([&] { return !delegate.held.isEmpty(); }));
    EXPECT_EQ(delegate.held, QStringLiteral("0.2.0"));
    // While the update is held, the new version lies unpacked beside the current one; the switch
    // and the relaunch wait for the callback.
    EXPECT_TRUE(QFileInfo(root + QStringLiteral("/versions/0.2.0/bin/quodlin")).isExecutable());
    EXPECT_EQ(InstallRoot(root).currentVersion(), QStringLiteral("0.1.0"));
    EXPECT_TRUE(relaunched.isEmpty());

    delegate.installHeld();
    EXPECT_EQ(InstallRoot(root).currentVersion(), QStringLiteral("0.2.0"));
    EXPECT_EQ(relaunched.size(), 1);
    // The callback works once, and a second call must not start the program again.
    delegate.installHeld();
    EXPECT_EQ(relaunched.size(), 1);
}

TEST_F(SoftwareUpdateRoad, NoOtherCheckStartsWhileTheUserDecides)
{
    driver.defer = true;
    auto updates = controller();
    updates->setAutomaticallyDownloadsUpdates(true);
    updates->checkForUpdates();
    ASSERT_TRUE(spinUntil([&] { return bool(driver.pending); }));
    // The background check gives way silently, while the user's check is told that one is in
    // progress, so the two calls make one failure.
    updates->checkInBackground();
    updates->checkForUpdates();
    EXPECT_EQ(driver.failures.size(), 1);
    EXPECT_EQ(server.count(QStringLiteral("/feed")), 1);
    driver.pending(true);
    // One failure is already recorded, so only a second one ends the wait.
    ASSERT_TRUE(spinUntil([&] { return !relaunched.isEmpty() || driver.failures.size() > 1; }));
    EXPECT_EQ(InstallRoot(root).currentVersion(), QStringLiteral("0.2.0"));
    // Automatic downloads are on, yet an update the user accepted is installed at once and not
    // handed to holdUntilIdle.
    EXPECT_TRUE(delegate.held.isEmpty());
}

TEST_F(SoftwareUpdateRoad, AHeldUpdateNotInstalledBeforeQuitIsInstalledAtQuit)
{
    auto updates = controller();
    updates->setAutomaticallyDownloadsUpdates(true);
    updates->checkInBackground();
    ASSERT_TRUE(spinUntil([&] { return !delegate.held.isEmpty(); }));
    // Emits the signal by name, so the quit handlers run while the test process carries on.
    QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit");
    EXPECT_EQ(InstallRoot(root).currentVersion(), QStringLiteral("0.2.0"));
    // The user is quitting, so the update is put in place but the program is not started again.
    // The callback is spent by then, and calling it later has no effect.
    EXPECT_TRUE(relaunched.isEmpty());
    delegate.installHeld();
    EXPECT_TRUE(relaunched.isEmpty());
}

TEST_F(SoftwareUpdateRoad, InstallingEndsTheEventLoopUnderAWindowThatRefusesToClose)
{
    // Refuses to close, so a quit that asks the windows first would be turned down and the event
    // loop would go on.
    struct Stubborn : QWidget {
        void closeEvent(QCloseEvent *event) override { event->ignore(); }
    } window;
    window.show();
    auto updates = controller();
    updates->setAutomaticallyDownloadsUpdates(true);
    updates->checkInBackground();
    ASSERT_TRUE(spinUntil([&] { return !delegate.held.isEmpty(); }));
    // Queued so that it runs inside exec; called before, it would have no loop to end.
    QTimer::singleShot(0, [&] { delegate.installHeld(); });
    // Only a safety net: a loop that never ends fails here.
    QTimer::singleShot(60000, [] { QCoreApplication::exit(1); });
    // The code 0 tells an exit caused by the install from the safety timer's 1.
    EXPECT_EQ(QCoreApplication::exec(), 0);
    EXPECT_EQ(relaunched, QStringList{root + QStringLiteral("/current/bin/quodlin")});
    EXPECT_EQ(InstallRoot(root).currentVersion(), QStringLiteral("0.2.0"));
}

TEST(SoftwareUpdateSetup, FromInfoNeedsAnAllowedFeedAKeyAndAnInstall)
{
    QTemporaryDir dir;
    const QString root = UpdateFixtures::makeInstall(QFileInfo(dir.path()).canonicalFilePath(), QStringLiteral("0.1.0"));
    const QString program = root + QStringLiteral("/current/bin/quodlin");
    const QString key = UpdateFixtures::KeyPair().publicBase64();
    // Sets Info for the one call and clears it again, so that the keys of one case cannot reach
    // the next.
    const auto setup = [&](const QJsonObject &keys, const QString &at) {
        Info::setForTesting(keys);
        auto made = Setup::fromInfo(at);
        Info::setForTesting(std::nullopt);
        return made;
    };
    const QJsonObject valid{{kFeedUrlKey, QStringLiteral("https://updates.example/feed")}, {kPublicKeyKey, key},
                            {QStringLiteral("CFBundleShortVersionString"), QStringLiteral("0.1.0")}};
    const auto made = setup(valid, program);
    ASSERT_TRUE(made);
    EXPECT_EQ(made->feedUrl, QUrl(QStringLiteral("https://updates.example/feed")));
    EXPECT_EQ(made->publicKey.toBase64(), key.toLatin1());
    EXPECT_EQ(made->runningVersion, QStringLiteral("0.1.0"));
    EXPECT_EQ(made->install.path(), root);
    EXPECT_FALSE(setup(valid, QStringLiteral("/usr/bin/quodlin")));
    QJsonObject shortKey = valid;
    // Valid base64, but it decodes to 16 bytes where a public key has 32, so the length alone
    // rules it out.
    shortKey[kPublicKeyKey] = QString::fromLatin1(QByteArray(16, 'k').toBase64());
    EXPECT_FALSE(setup(shortKey, program));
}
