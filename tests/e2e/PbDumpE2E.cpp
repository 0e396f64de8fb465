// The clipboard dump reads the display's real clipboard, as another
// application left it.
#include "Program.h"

#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(PbDumpE2E, ListsWhatAnotherApplicationCopiedAndWhatCouldBeImported)
{
    QTemporaryDir dir;
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(Qt::magenta);
    const QString png = dir.filePath("copied.png");
    ASSERT_TRUE(image.save(png));
    // xclip stays to serve the clipboard until the dump has read it.
    QProcess owner;
    owner.start("xclip", {"-selection", "clipboard", "-t", "image/png", "-i", png});
    ASSERT_TRUE(owner.waitForFinished(10000));

    QProcess dump;
    dump.start(E2e::Program::path(), {"--pb-dump"});
    ASSERT_TRUE(dump.waitForFinished(30000));
    const QStringList lines = QString::fromUtf8(dump.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    EXPECT_EQ(dump.exitCode(), 0);
    ASSERT_GE(lines.size(), 3) << lines.join('\n').toStdString();
    EXPECT_EQ(lines.first(), "item 0:");
    EXPECT_TRUE(lines.contains(QStringLiteral("  image/png  %1 bytes").arg(QFileInfo(png).size())))
        << lines.join('\n').toStdString();
    EXPECT_EQ(lines.last(), "importable items: 1");
}
