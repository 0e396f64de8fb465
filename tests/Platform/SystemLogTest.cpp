/*
 * Installs a capture callback, logs one line, removes the callback, and checks that exactly that
 * line arrived.
 */
#include "Platform/SystemLog.h"

#include <gtest/gtest.h>
#include <QStringList>

TEST(SystemLog, CaptureReceivesLines)
{
    QStringList lines;
    SystemLog::setCapture([&](const QString &l) { lines << l; });
    SystemLog::line(QStringLiteral("index failed"));
    SystemLog::setCapture({});
    EXPECT_EQ(lines, QStringList{QStringLiteral("index failed")});
}
