#include "App/AppDelegate.h"
#include "App/Updater.h"

#include "Settings/DebugFlags.h"
#include "Insert/Toast.h"
#include "Panel/PanelController.h"
#include "Platform/Defaults.h"
#include "Platform/Environment.h"
#include "support/ClosedPort.h"
#include "support/FakeServer.h"
#include "support/Spin.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

const QString kQuiet = QLatin1String(Updater::kQuietRelaunchKey);
const QString kQuietVersion = QLatin1String(Updater::kQuietRelaunchVersionKey);

class UpdaterStartTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QFile::remove(Defaults::standard().filePath());
        DebugFlags::setOnboarded(true);
        DebugFlags::setTourSeen(true);
        Environment::setForTesting(QHash<QString, QString>{{"MEME_SERVER", server.url().toString()}});
        delegate = std::make_unique<AppDelegate>(QStringList{"quodlin"});
    }
    void TearDown() override
    {
        delegate.reset();
        Environment::setForTesting(std::nullopt);
    }

    FakeServer server;
    std::unique_ptr<AppDelegate> delegate;
};

}

TEST_F(UpdaterStartTest, AQuietRelaunchIntoTheNewVersionIsGreetedWithItsToastOnly)
{
    Defaults::standard().setValues({{kQuiet, true}, {kQuietVersion, QStringLiteral(QUODLIN_VERSION)}});
    delegate->applicationDidFinishLaunching();
    EXPECT_TRUE(Defaults::standard().value(kQuiet).isUndefined());
    EXPECT_TRUE(Defaults::standard().value(kQuietVersion).isUndefined());
    ASSERT_TRUE(spinUntil([] { return Toast::currentText() == QStringLiteral("Gorvane updated to " QUODLIN_VERSION "."); }));
    EXPECT_FALSE(delegate->controller()->isVisible());
}

TEST_F(UpdaterStartTest, AfterAFailedUpdateTheStartGreetsAsUsual)
{
    Defaults::standard().setValues({{kQuiet, true}, {kQuietVersion, QStringLiteral("99.0")}});
    delegate->applicationDidFinishLaunching();
    EXPECT_TRUE(Defaults::standard().value(kQuiet).isUndefined());
    ASSERT_TRUE(spinUntil([&] { return delegate->controller()->isVisible(); }));
}

TEST_F(UpdaterStartTest, TheIdleRuleIsInstalledAndHoldsTheDelegateWeakly)
{
    delegate->applicationDidFinishLaunching();
    // A build tree is no self-contained install: no update items.
    EXPECT_FALSE(delegate->updater().hasController());
    EXPECT_EQ(&delegate->updater(), &delegate->updater());
    delegate->controller()->show(std::chrono::steady_clock::now());
    EXPECT_FALSE(delegate->isIdleForUpdate());
    EXPECT_FALSE(delegate->updater().isIdle());
    delegate->controller()->hide();
    // Hidden only now: not idle for another 30 seconds.
    EXPECT_FALSE(delegate->updater().isIdle());

    const std::function<bool()> rule = delegate->updater().isIdle;
    delegate.reset();
    EXPECT_FALSE(rule());
}

TEST_F(UpdaterStartTest, AHeldUpdateWaitsWhileTheWelcomeWindowIsOpen)
{
    delegate->applicationDidFinishLaunching();
    ASSERT_TRUE(spinUntil([&] { return delegate->controller()->isVisible(); }));
    delegate->controller()->hide();
    const QDateTime later = QDateTime::currentDateTimeUtc().addSecs(31);
    ASSERT_TRUE(delegate->isIdleForUpdate(later));
    // Reopened from the tray after the welcome was done: it refuses to close.
    delegate->showOnboarding();
    ASSERT_TRUE(delegate->onboarding().window());
    EXPECT_FALSE(delegate->isIdleForUpdate(later));
}

TEST_F(UpdaterStartTest, AHeldUpdateWaitsWhileATaggingRetryRuns)
{
    const QString api = server.url().toString();
    QTemporaryDir files;
    const QString image = files.filePath("a.png");
    QImage(40, 40, QImage::Format_RGB32).save(image);
    {
        // An untagged collection in the program's own store.
        Environment::setForTesting(QHash<QString, QString>{{"MEME_API", closedPortUrl()}});
        UserCollections store;
        store.importCollection({"pics", {image}}, "pics", {});
        Environment::setForTesting(QHash<QString, QString>{{"MEME_SERVER", api}, {"MEME_API", api}});
    }
    server.reply("/v1/import/tag", FakeServer::Reply(200, "{}").withStall(0));
    delegate->applicationDidFinishLaunching();
    ASSERT_TRUE(spinUntil([&] { return delegate->controller()->isVisible(); }));
    delegate->controller()->hide();
    const QDateTime later = QDateTime::currentDateTimeUtc().addSecs(31);
    EXPECT_TRUE(delegate->isIdleForUpdate(later));

    delegate->commands()->retryTagging();
    ASSERT_TRUE(spinUntil([&] { return server.count("/v1/import/tag") == 1; }));
    EXPECT_FALSE(delegate->isIdleForUpdate(later));
    server.release();
    ASSERT_TRUE(spinUntil([&] { return !delegate->commands()->importing(); }));
    EXPECT_TRUE(delegate->isIdleForUpdate(later));
}
