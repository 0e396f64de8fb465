/*
 * Runs the sign-feed tool as a separate process and hands its output to the program's own
 * decodePublicKey and checkFeed, so both sides have to agree on the key and feed formats. A key
 * must be made before a feed can be signed, and the public key and the feed both come back on
 * standard output.
 */
#include "Update/SoftwareUpdateFeed.h"

#include "support/Files.h"

#include <QCryptographicHash>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

struct ToolRun {
    int status = -1;
    QByteArray out;
};

ToolRun signFeed(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral(QUODLIN_SOURCE_DIR "/tools/sign-feed"), arguments);
    process.waitForFinished(60000);
    // A crash is reported as -1, so it cannot pass for a successful exit.
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, process.readAllStandardOutput()};
}

}

TEST(SignFeed, SignsAFeedThatTheProgramAccepts)
{
    QTemporaryDir dir;
    const QString key = dir.filePath(QStringLiteral("release-key.pem"));
    const QString archive = dir.filePath(QStringLiteral("q-0.2.0.tar.gz"));
    writeAll(archive, "release bytes");

    const ToolRun made = signFeed({QStringLiteral("new-key"), key});
    ASSERT_EQ(made.status, 0);
    // The mask covers group and others, who must have no access to the private key.
    EXPECT_EQ(QFile(key).permissions() & 0x0077, 0);
    const QByteArray publicKey = SoftwareUpdate::decodePublicKey(QString::fromLatin1(made.out));
    ASSERT_EQ(publicKey.size(), 32);
    EXPECT_EQ(signFeed({QStringLiteral("public-key"), key}).out, made.out);
    EXPECT_NE(signFeed({QStringLiteral("new-key"), key}).status, 0); // never overwrites a key

    const ToolRun feed = signFeed({QStringLiteral("sign"), key, archive, QStringLiteral("0.2.0"), QStringLiteral("q-0.2.0.tar.gz")});
    ASSERT_EQ(feed.status, 0);
    const SoftwareUpdate::FeedCheck check = SoftwareUpdate::checkFeed(
        feed.out, publicKey, QUrl(QStringLiteral("https://updates.example/feed")), QStringLiteral("0.1.0"));
    ASSERT_EQ(check.result, SoftwareUpdate::FeedCheck::Result::newer) << check.error.toStdString();
    EXPECT_EQ(check.item.version, QStringLiteral("0.2.0"));
    EXPECT_EQ(check.item.archive, QUrl(QStringLiteral("https://updates.example/q-0.2.0.tar.gz")));
    // The text "release bytes" is 13 bytes long.
    EXPECT_EQ(check.item.size, 13);
    EXPECT_EQ(check.item.sha256, QCryptographicHash::hash("release bytes", QCryptographicHash::Sha256));

    // The first version name would climb out of a folder named after it. The second archive name
    // would close its JSON string and add a size of its own, so the tool must refuse to sign it.
    for (const QStringList &refused : {QStringList{QStringLiteral("../1"), QStringLiteral("q.tar.gz")},
                                       QStringList{QStringLiteral("0.2.0"), QStringLiteral("q\",\"size\":1,\"x\":\"")}})
        EXPECT_NE(signFeed(QStringList{QStringLiteral("sign"), key, archive} + refused).status, 0) << refused.join(' ').toStdString();
}
