#include "HotKey/HotKey.h"
#include "Platform/SystemLog.h"

#include <gtest/gtest.h>

// Under the offscreen platform there is no X server: registering fails with
// its log line and nothing is left registered. The real grab runs under Xvfb
// in the end-to-end tests.
TEST(HotKey, WithoutX11RegisteringFailsAndLogs)
{
    QStringList lines;
    SystemLog::setCapture([&](const QString &line) { lines << line; });
    HotKey hotKey;
    EXPECT_FALSE(hotKey.registerKey(46, 0x1000));
    EXPECT_FALSE(hotKey.isRegistered());
    EXPECT_FALSE(hotKey.registerKey(10, 0x1000));
    SystemLog::setCapture({});
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].startsWith("XGrabKey failed: ")) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].endsWith(" (hotkey already taken?)"));
    EXPECT_TRUE(lines[1].contains("no X11 key"));
}
