#include "App/AppDelegate.h"
#include "App/Updater.h"

#include "Debug/DebugFlags.h"
#include "Insert/Toast.h"
#include "Panel/PanelController.h"
#include "Platform/Defaults.h"
#include "Platform/Environment.h"
#include "Platform/SystemLog.h"
#include "support/FakeServer.h"
#include "support/Spin.h"

#include <QFile>
#include <gtest/gtest.h>

#include <mutex>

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
        SystemLog::setCapture([this](const QString &line) {
            std::lock_guard lock(linesLock);
            lines.append(line);
        });
    }
    void TearDown() override
    {
        delegate.reset();
        SystemLog::setCapture({});
        Environment::setForTesting(std::nullopt);
    }
    void start()
    {
        delegate = std::make_unique<AppDelegate>(QStringList{"quodlin"});
        delegate->applicationDidFinishLaunching();
    }
    bool logged(const QString &text)
    {
        std::lock_guard lock(linesLock);
        return lines.contains(text);
    }

    FakeServer server;
    std::unique_ptr<AppDelegate> delegate;
    std::mutex linesLock;
    QStringList lines;
};

}

TEST_F(UpdaterStartTest, AQuietRelaunchIntoTheNewVersionIsGreetedWithItsToastOnly)
{
    Defaults::standard().setValues({{kQuiet, true}, {kQuietVersion, QStringLiteral(QUODLIN_VERSION)}});
    start();
    EXPECT_TRUE(Defaults::standard().value(kQuiet).isUndefined());
    EXPECT_TRUE(Defaults::standard().value(kQuietVersion).isUndefined());
    ASSERT_TRUE(spinUntil([] { return Toast::currentText() == QStringLiteral("Gorvane updated to " QUODLIN_VERSION "."); }));
    EXPECT_FALSE(delegate->controller()->isVisible());
}

TEST_F(UpdaterStartTest, AFailedUpdateIsLoggedAndTheStartGreetsAsUsual)
{
    Defaults::standard().setValues({{kQuiet, true}, {kQuietVersion, QStringLiteral("99.0")}});
    start();
    EXPECT_TRUE(Defaults::standard().value(kQuiet).isUndefined());
    EXPECT_TRUE(logged(QStringLiteral("The update to 99.0 did not install; still running " QUODLIN_VERSION)));
    ASSERT_TRUE(spinUntil([&] { return delegate->controller()->isVisible(); }));
}

TEST_F(UpdaterStartTest, TheIdleRuleIsInstalledAndHoldsTheDelegateWeakly)
{
    start();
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
