// The whole program's smoke test: the real program with "--caption-test" on a
// real display, against the development server. Its normal start runs, then
// the test searches, opens the caption editor, types both lines and reads the
// preview, and the program ends with the result.
#include "Debug/DebugFlags.h"
#include "Debug/Metrics.h"
#include "Desktop.h"
#include "Program.h"
#include "support/Files.h"
#include "support/Spin.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <unistd.h>

namespace {

// The first records of the sample catalogue in a folder of its own, the
// first also found by "deploy": few downloads compete with the caption's
// image within the mode's fixed delays. The images are hard links: the server
// serves no links out of its folder, and copies would cost tens of megabytes.
bool catalogueWithDeploy(const QString &from, const QString &to)
{
    QDirIterator it(from, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString source = it.next();
        const QString target = to + source.mid(from.size());
        QDir().mkpath(QFileInfo(target).path());
        if (::link(QFile::encodeName(source).constData(), QFile::encodeName(target).constData()) != 0
            && !QFile::copy(source, target))
            return false;
    }
    const QString index = to + "/index.json";
    QJsonArray records = QJsonDocument::fromJson(readAll(index)).array();
    if (records.isEmpty())
        return false;
    while (records.size() > 8)
        records.removeLast();
    QJsonObject first = records[0].toObject();
    QJsonArray keywords = first["keywords"].toArray();
    keywords.append("deploy");
    first["keywords"] = keywords;
    records[0] = first;
    QFile::remove(index); // a link to the shared catalogue: replaced, not written through
    writeAll(index, QJsonDocument(records).toJson());
    return true;
}

}

TEST(CaptionTestE2E, TheNormalStartRunsAndTheCaptionEditorRendersItsPreview)
{
    ASSERT_TRUE(E2e::waitForWindowManager());
    DebugFlags::setOnboarded(true);
    DebugFlags::setTourSeen(true);
    {
        E2e::DevServer shared; // makes the sample catalogue on a first run
        ASSERT_TRUE(shared.isServing());
    }
    QTemporaryDir data;
    ASSERT_TRUE(catalogueWithDeploy(E2e::DevServer::dataDir(), data.path()));
    qputenv("E2E_DEVSERVER_DATA", QFile::encodeName(data.path()));
    E2e::DevServer server;
    ASSERT_TRUE(server.isServing());

    E2e::Program program(server.url(), {"--caption-test"});
    QProcess &process = program.process();
    ASSERT_TRUE(spinUntil([&] { return process.state() == QProcess::NotRunning; }, 60000)) << program.errors().data();
    const QStringList lines = QString::fromUtf8(process.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0) << lines.join('\n').toStdString() << program.errors().data();
    ASSERT_EQ(lines.size(), 2) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines[0].startsWith("caption-test: editor open=true, preview=")) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].endsWith(", top='WHEN IT WORKS'")) << lines[0].toStdString();
    EXPECT_FALSE(lines[0].contains("preview=none")) << readAll(Metrics::url()).data();
    EXPECT_EQ(lines[1], "caption-test: after esc editor open=false");
}
