// The tray icon's menu as a user opens it: a real tray host, the real
// program, a right click on its icon, the keyboard in the menu.
#include "Settings/DebugFlags.h"
#include "Desktop.h"
#include "Program.h"
#include "support/ClosedPort.h"
#include "support/Events.h"
#include "support/FreshStart.h"
#include "support/Spin.h"

#include <QRegularExpression>
#include <functional>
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

// The first window of this process on screen whose size passes the check.
QString windowOnScreen(qint64 pid, const std::function<bool(int width, int height)> &fits)
{
    const QByteArray ids = E2e::run("xdotool", {"search", "--onlyvisible", "--pid", QString::number(pid)}).out;
    static const QRegularExpression size(QStringLiteral("WIDTH=(\\d+)\\s+HEIGHT=(\\d+)"));
    for (const QByteArray &id : ids.split('\n')) {
        if (id.isEmpty())
            continue;
        const auto shell = E2e::run("xdotool", {"getwindowgeometry", "--shell", QString::fromLatin1(id)}).out;
        const auto match = size.match(QString::fromLatin1(shell));
        if (match.hasMatch() && fits(match.captured(1).toInt(), match.captured(2).toInt()))
            return QString::fromLatin1(id);
    }
    return {};
}

// Narrower than the panel, taller than any toast.
bool menuOnScreen(qint64 pid)
{
    return !windowOnScreen(pid, [](int width, int height) { return width < 600 && height > 300; }).isEmpty();
}

// The icon's window shows only once the host has embedded it.
QString iconOnScreen(qint64 pid)
{
    return windowOnScreen(pid, [](int width, int height) { return width <= 64 && height <= 64; });
}

}

TEST(TrayMenuE2E, ARightClickOnTheTrayIconOpensTheMenuAndItsItemsAct)
{
    ASSERT_TRUE(E2e::waitForWindowManager());
    returningStart();

    TrayHost tray;
    ASSERT_TRUE(tray.isRunning());
    E2e::Program program(closedPortUrl());
    ASSERT_TRUE(spinUntil([] { return !loggedEvents("status_item").isEmpty(); }, 30000));
    EXPECT_EQ(loggedEvents("status_item").first()["hidden"], false);

    // The menu opens over the greeting's panel once that holds the keyboard.
    // Hiding the panel first would race Qt, which closes every popup when the
    // program stops being the active one, a moment after the panel goes.
    ASSERT_TRUE(spinUntil([] { return !loggedEvents("panel_shown").isEmpty(); }, 30000));

    // Pressed where the host has the icon now: the program's own log may predate
    // the embedding. Released once the menu shows, as a hand would.
    QString icon;
    ASSERT_TRUE(spinUntil([&] { return !(icon = iconOnScreen(program.process().processId())).isEmpty(); }));
    E2e::run("xdotool", {"mousemove", "--window", icon, "8", "8", "mousedown", "3"});
    ASSERT_TRUE(spinUntil([&] { return menuOnScreen(program.process().processId()); }))
        << program.errors().toStdString();
    E2e::run("xdotool", {"mouseup", "3"});
    E2e::screenshot("tray-menu");

    // Show Picker, Import, My Genmoji, Hotkey, Launch at login, Share.
    for (int i = 0; i < 6; ++i)
        E2e::run("xdotool", {"key", "Down"});
    E2e::run("xdotool", {"key", "Return"});
    EXPECT_TRUE(spinUntil([] { return DebugFlags::shareUsage(); }));
    EXPECT_TRUE(spinUntil([&] { return !menuOnScreen(program.process().processId()); }));
    // The panel it opened over is still up.
    EXPECT_TRUE(program.panelVisible());
    EXPECT_TRUE(program.quit());
}
