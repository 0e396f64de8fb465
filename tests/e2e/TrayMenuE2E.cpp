// The tray icon's menu as a user opens it: a real tray host, the real
// program, a right click on its icon, the keyboard in the menu.
#include "Debug/DebugFlags.h"
#include "Debug/Metrics.h"
#include "Desktop.h"
#include "Platform/Defaults.h"
#include "Platform/Paths.h"
#include "Program.h"
#include "support/ClosedPort.h"
#include "support/Events.h"
#include "support/Spin.h"

#include <QDir>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

// The tray host, for as long as the test runs.
class TrayHost
{
public:
    TrayHost()
    {
        m_process.start("trayer", {"--edge", "top", "--align", "right", "--widthtype", "request", "--height", "24",
                                   "--transparent", "false", "--tint", "0x333333", "--SetDockType", "true"});
        m_process.waitForStarted(10000);
    }
    ~TrayHost()
    {
        m_process.kill();
        m_process.waitForFinished();
    }
    bool isRunning() const { return m_process.state() == QProcess::Running; }

private:
    QProcess m_process;
};

// Whether a window of this process the size of the tray menu is on screen.
bool menuOnScreen(qint64 pid)
{
    const QByteArray ids = E2e::run("xdotool", {"search", "--onlyvisible", "--pid", QString::number(pid)}).out;
    static const QRegularExpression size(QStringLiteral("WIDTH=(\\d+)\\s+HEIGHT=(\\d+)"));
    for (const QByteArray &id : ids.split('\n')) {
        if (id.isEmpty())
            continue;
        const auto shell = E2e::run("xdotool", {"getwindowgeometry", "--shell", QString::fromLatin1(id)}).out;
        const auto match = size.match(QString::fromLatin1(shell));
        // Narrower than the panel, taller than any toast.
        if (match.hasMatch() && match.captured(1).toInt() < 600 && match.captured(2).toInt() > 300)
            return true;
    }
    return false;
}

}

TEST(TrayMenuE2E, ARightClickOnTheTrayIconOpensTheMenuAndItsItemsAct)
{
    ASSERT_TRUE(E2e::waitForWindowManager());
    QDir(Paths::appSupport()).removeRecursively();
    QFile::remove(Metrics::url());
    QFile::remove(Defaults::standard().filePath());
    DebugFlags::setOnboarded(true);
    DebugFlags::setTourSeen(true);

    TrayHost tray;
    ASSERT_TRUE(tray.isRunning());
    E2e::Program program(closedPortUrl());
    ASSERT_TRUE(spinUntil([] { return !loggedEvents("status_item").isEmpty(); }, 30000));
    const QJsonObject item = loggedEvents("status_item").first();
    ASSERT_EQ(item["hidden"], false);
    // "{{x, y}, {w, h}}": where the host put the icon.
    static const QRegularExpression frame(QStringLiteral("\\{\\{(-?\\d+), (-?\\d+)\\}, \\{(\\d+), (\\d+)\\}\\}"));
    const auto match = frame.match(item["frame"].toString());
    ASSERT_TRUE(match.hasMatch()) << item["frame"].toString().toStdString();
    const int x = match.captured(1).toInt() + match.captured(3).toInt() / 2;
    const int y = match.captured(2).toInt() + match.captured(4).toInt() / 2;
    ASSERT_GT(match.captured(3).toInt(), 0);

    // The greeting's panel first goes away.
    ASSERT_TRUE(spinUntil([&] { return program.panelVisible(); }, 30000));
    E2e::run("xdotool", {"key", "Escape"});
    ASSERT_TRUE(spinUntil([&] { return !program.panelVisible(); }));

    E2e::run("xdotool", {"mousemove", QString::number(x), QString::number(y), "click", "3"});
    ASSERT_TRUE(spinUntil([&] { return menuOnScreen(program.process().processId()); }))
        << program.errors().toStdString();
    E2e::screenshot("tray-menu");

    // Show Picker, Import, My Genmoji, Hotkey, Launch at login, Share.
    for (int i = 0; i < 6; ++i)
        E2e::run("xdotool", {"key", "Down"});
    E2e::run("xdotool", {"key", "Return"});
    EXPECT_TRUE(spinUntil([] { return DebugFlags::shareUsage(); }));
    EXPECT_TRUE(spinUntil([&] { return !menuOnScreen(program.process().processId()); }));
    EXPECT_TRUE(program.quit());
}
