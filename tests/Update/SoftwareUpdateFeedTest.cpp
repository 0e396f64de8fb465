/*
 * Checks what an update has to pass before it is accepted: the forms of version and address, the
 * signed feed, and the downloaded archive. Feeds are built and signed with fresh keys and given to
 * checkFeed(), whose result is newer, upToDate or invalid. The archive test then compares a file
 * with the size and hash that a feed item carries.
 */
#include "Update/SoftwareUpdateFeed.h"
#include "Update/SoftwareUpdateInstall.h"
#include "Update/SoftwareUpdateFixtures.h"

#include "support/Files.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace SoftwareUpdate;
using UpdateFixtures::KeyPair;

TEST(SoftwareUpdateFeed, VersionsAndAddresses)
{
    // A version has one to four dot-separated numbers without leading zeros, each of at most nine
    // digits: 999999999 passes and 1000000000 does not. Slashes and empty parts are refused, so
    // "../1" cannot serve as a version.
    for (const char *good : {"0", "0.2", "1.10.3", "1.2.3.4", "999999999.0"})
        EXPECT_TRUE(isVersion(QString::fromLatin1(good))) << good;
    for (const char *bad : {"", "1.", ".1", "1..2", "01.2", "1.2.3.4.5", "1.2-beta", "1000000000", "../1", "1/2"})
        EXPECT_FALSE(isVersion(QString::fromLatin1(bad))) << bad;
    // Parts are compared as numbers, so 10 beats 9 although "1.10" sorts before "1.9" as text. A
    // missing part counts as zero.
    EXPECT_GT(compareVersions(QStringLiteral("1.10"), QStringLiteral("1.9")), 0);
    EXPECT_EQ(compareVersions(QStringLiteral("1.2"), QStringLiteral("1.2.0")), 0);
    EXPECT_LT(compareVersions(QStringLiteral("0.1.0"), QStringLiteral("0.1.1")), 0);

    // Plain http is accepted only for loopback addresses written as numbers, not for the name
    // localhost. The scheme must be in lower case, the host must not be empty, and a user name in
    // the address is refused.
    for (const char *good : {"https://updates.example/feed", "http://127.0.0.1:8080/feed", "http://127.8.0.1/feed",
                             "http://[::1]:81/feed"})
        EXPECT_TRUE(isAllowedUrl(QString::fromLatin1(good))) << good;
    for (const char *bad : {"http://updates.example/feed", "HTTPS://updates.example/feed", "Https://u.example/f",
                            "http://localhost/feed", "http://128.0.0.1/feed", "ftp://updates.example/feed",
                            "https:///feed", "https://user@updates.example/feed", "file:///etc/passwd", ""})
        EXPECT_FALSE(isAllowedUrl(QString::fromLatin1(bad))) << bad;
}

TEST(SoftwareUpdateFeed, SignatureVersionAndFieldsTable)
{
    const KeyPair ours, theirs;
    const QUrl feedUrl(QStringLiteral("https://updates.example/stable/feed"));
    const QByteArray archive = "archive bytes";
    const QByteArray body = UpdateFixtures::feedBody(QStringLiteral("0.2.0"), QStringLiteral("q-0.2.0.tar.gz"), archive);
    const QByteArray valid = ours.sign(body);
    QByteArray flipped = valid;
    // The body ends in a quote and a brace, so the third byte from the end is the last hash digit.
    // Flipping its lowest bit leaves the JSON well formed, and the signature is what has to catch
    // it.
    flipped[flipped.size() - 3] = char(flipped[flipped.size() - 3] ^ 0x01);
    const QByteArray otherBody = UpdateFixtures::feedBody(QStringLiteral("0.3.0"), QStringLiteral("q.tar.gz"), archive);
    // A genuine signature by the right key, but made for the 0.3.0 body. It must not vouch for the
    // 0.2.0 body placed under it.
    const QByteArray borrowed = ours.sign(otherBody).split('\n').first() + '\n' + body;
    const auto signedBody = [&](const QByteArray &b) { return ours.sign(b); };

    struct Case {
        const char *what;
        QByteArray file;
        QByteArray key;
        FeedCheck::Result result;
    };
    // The installed version is 0.1.0, so 0.2.0 is newer, while 0.1.0 and 0.0.9 are upToDate and
    // not errors. From "same version" on, each row is correctly signed, so its result rests on
    // something other than the signature. The oversized row adds only spaces, which JSON allows,
    // leaving the length as the reason for refusal.
    const Case cases[] = {
        {"valid", valid, ours.publicKey, FeedCheck::Result::newer},
        {"one byte flipped", flipped, ours.publicKey, FeedCheck::Result::invalid},
        {"wrong key", valid, theirs.publicKey, FeedCheck::Result::invalid},
        {"signed by another key", theirs.sign(body), ours.publicKey, FeedCheck::Result::invalid},
        {"another feed's signature", borrowed, ours.publicKey, FeedCheck::Result::invalid},
        {"no signature line", body, ours.publicKey, FeedCheck::Result::invalid},
        {"same version",
         signedBody(UpdateFixtures::feedBody(QStringLiteral("0.1.0"), QStringLiteral("q.tar.gz"), archive)),
         ours.publicKey, FeedCheck::Result::upToDate},
        {"downgrade", signedBody(UpdateFixtures::feedBody(QStringLiteral("0.0.9"), QStringLiteral("q.tar.gz"), archive)),
         ours.publicKey, FeedCheck::Result::upToDate},
        {"version naming a path",
         signedBody(UpdateFixtures::feedBody(QStringLiteral("../9.0"), QStringLiteral("q.tar.gz"), archive)),
         ours.publicKey, FeedCheck::Result::invalid},
        {"plain http archive",
         signedBody(UpdateFixtures::feedBody(QStringLiteral("0.2.0"), QStringLiteral("http://updates.example/q.tar.gz"), archive)),
         ours.publicKey, FeedCheck::Result::invalid},
        {"size as text", signedBody(QByteArray(R"({"version":"0.2.0","url":"q","size":"13","sha256":")") + QByteArray(64, '0') + "\"}"), ours.publicKey,
         FeedCheck::Result::invalid},
        {"not JSON", signedBody("version 0.2.0"), ours.publicKey, FeedCheck::Result::invalid},
        {"oversized", ours.sign(body + QByteArray(kMaxFeedBytes, ' ')), ours.publicKey, FeedCheck::Result::invalid},
    };
    for (const Case &c : cases) {
        const FeedCheck check = checkFeed(c.file, c.key, feedUrl, QStringLiteral("0.1.0"));
        EXPECT_EQ(check.result, c.result) << c.what << ": " << check.error.toStdString();
        // An error text goes with invalid and with nothing else; being up to date leaves it empty.
        EXPECT_EQ(check.error.isEmpty(), c.result != FeedCheck::Result::invalid) << c.what;
    }

    const FeedCheck check = checkFeed(valid, ours.publicKey, feedUrl, QStringLiteral("0.1.0"));
    EXPECT_EQ(check.item.version, QStringLiteral("0.2.0"));
    // The feed names the archive by a relative address, which is resolved against the feed's own:
    // /stable/feed becomes /stable/q-0.2.0.tar.gz.
    EXPECT_EQ(check.item.archive, QUrl(QStringLiteral("https://updates.example/stable/q-0.2.0.tar.gz")));
    EXPECT_EQ(check.item.size, archive.size());
    EXPECT_EQ(check.item.sha256, QCryptographicHash::hash(archive, QCryptographicHash::Sha256));
    // The same good feed is invalid when the installed version cannot be read, as there is nothing
    // to compare it with.
    EXPECT_EQ(checkFeed(valid, ours.publicKey, feedUrl, QStringLiteral("?")).result, FeedCheck::Result::invalid);
}

TEST(SoftwareUpdateFeed, ArchiveSizeAndChecksum)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("archive"));
    writeAll(file, "archive bytes");
    // 13 is the exact length of "archive bytes".
    const FeedItem item{QStringLiteral("0.2.0"), {}, 13, QCryptographicHash::hash("archive bytes", QCryptographicHash::Sha256)};
    QString error;
    EXPECT_TRUE(checkArchive(file, item, &error)) << error.toStdString();

    FeedItem longer = item;
    // The hash still matches here, so the size alone must cause the failure, and the message has
    // to name the expected 14.
    longer.size = 14;
    EXPECT_FALSE(checkArchive(file, longer, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("14"))) << error.toStdString();

    // Same length with one letter changed, so the size check passes and the checksum must catch
    // it.
    writeAll(file, "archive bytez");
    EXPECT_FALSE(checkArchive(file, item, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("checksum"))) << error.toStdString();
}
