/*
 * Decides whether a fetched feed file offers a newer version. checkFeed takes the raw bytes
 * through a fixed order of size, signature line, signature, JSON, fields and version comparison,
 * and stops at the first failure with an error text. The helpers for versions, addresses and keys
 * work on their arguments alone, so other code can apply the same rules. Nothing learned from one
 * feed is kept for the next.
 */
#include "Update/SoftwareUpdateFeed.h"

#include "Platform/JsonRead.h"

#include <QRegularExpression>
#include <QStringList>

#include <nlohmann/json.hpp>
#include <sodium.h>

#include <arpa/inet.h>
#include <netinet/in.h>

namespace {

// An IP address literal of this machine only; a name could resolve anywhere.
bool isLoopbackAddress(const QString &host)
{
    // A character outside Latin-1 turns into "?", which inet_pton refuses, so such a host is not
    // taken for an address.
    const QByteArray text = host.toLatin1();
    in_addr v4{};
    if (inet_pton(AF_INET, text.constData(), &v4) == 1)
        return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    return inet_pton(AF_INET6, text.constData(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

bool sodiumReady()
{
    // sodium_init returns 0 the first time, 1 when already done and -1 on failure. The static
    // makes the call once and keeps its answer.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

// Sets the text alone, because a new FeedCheck already starts with Result::invalid.
SoftwareUpdate::FeedCheck invalid(const QString &why)
{
    SoftwareUpdate::FeedCheck check;
    check.error = why;
    return check;
}

}

bool SoftwareUpdate::isVersion(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral("^(0|[1-9][0-9]{0,8})(\\.(0|[1-9][0-9]{0,8})){0,3}$"));
    return pattern.match(text).hasMatch();
}

// Parts compare as numbers, not text: for 1.10 and 1.9 the first parts match, then 10 > 9 gives 1.
// The nine-digit limit of isVersion keeps each part within a long.
int SoftwareUpdate::compareVersions(const QString &a, const QString &b)
{
    const QStringList left = a.split(QLatin1Char('.'));
    const QStringList right = b.split(QLatin1Char('.'));
    for (qsizetype i = 0; i < std::max(left.size(), right.size()); ++i) {
        // A missing part counts as 0, so 1.2 equals 1.2.0.
        const long l = i < left.size() ? left[i].toLong() : 0;
        const long r = i < right.size() ? right[i].toLong() : 0;
        if (l != r)
            return l < r ? -1 : 1;
    }
    return 0;
}

bool SoftwareUpdate::isAllowedUrl(const QString &text)
{
    const QUrl url(text, QUrl::StrictMode);
    // User info is refused as well, so a name before an "@" cannot pass for the host.
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty())
        return false;
    if (text.startsWith(QLatin1String("https://")))
        return true;
    return text.startsWith(QLatin1String("http://")) && isLoopbackAddress(url.host());
}

QByteArray SoftwareUpdate::decodePublicKey(const QString &base64)
{
    const auto decoded = QByteArray::fromBase64Encoding(base64.trimmed().toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() != crypto_sign_PUBLICKEYBYTES)
        return {};
    return decoded.decoded;
}

SoftwareUpdate::FeedCheck SoftwareUpdate::checkFeed(const QByteArray &file, const QByteArray &publicKey,
                                                    const QUrl &feedUrl, const QString &runningVersion)
{
    if (file.size() > kMaxFeedBytes)
        return invalid(QStringLiteral("The update feed is too large."));
    // The signature covers the bytes after the first newline exactly as they are, including a
    // final newline.
    const qsizetype lineEnd = file.indexOf('\n');
    if (lineEnd < 0)
        return invalid(QStringLiteral("The update feed is not signed."));
    const auto signature = QByteArray::fromBase64Encoding(file.left(lineEnd).trimmed(),
                                                          QByteArray::AbortOnBase64DecodingErrors);
    if (!signature || signature.decoded.size() != crypto_sign_BYTES)
        return invalid(QStringLiteral("The update feed is not signed."));
    const QByteArray body = file.mid(lineEnd + 1);
    // The key length is tested before the call because libsodium reads a fixed number of bytes
    // through the pointer, whatever the array holds.
    if (!sodiumReady() || publicKey.size() != crypto_sign_PUBLICKEYBYTES
        || crypto_sign_verify_detached(reinterpret_cast<const unsigned char *>(signature.decoded.constData()),
                                       reinterpret_cast<const unsigned char *>(body.constData()),
                                       static_cast<unsigned long long>(body.size()),
                                       reinterpret_cast<const unsigned char *>(publicKey.constData()))
               != 0)
        return invalid(QStringLiteral("The update feed's signature is not valid."));

    // Only a feed signed with our key gets this far.
    const nlohmann::json feed = nlohmann::json::parse(body.constData(), body.constData() + body.size(), nullptr, false);
    // With exceptions off, a parse error yields a discarded value, which is not an object either.
    if (!feed.is_object())
        return invalid(QStringLiteral("The update feed is not readable."));
    // The lookup needs the contains test: operator[] on a const object is undefined for a missing
    // key.
    const auto field = [&](const char *name) { return feed.contains(name) ? feed[name] : nlohmann::json(); };
    const auto version = JsonRead::text(field("version"));
    const auto url = JsonRead::text(field("url"));
    const auto size = JsonRead::integer(field("size"));
    const auto sha = JsonRead::text(field("sha256"));
    static const QRegularExpression hex(QStringLiteral("^[0-9a-f]{64}$"));
    if (!version || !isVersion(*version))
        return invalid(QStringLiteral("The update feed names no valid version."));
    if (!size || *size <= 0 || *size >= kMaxArchiveBytes)
        return invalid(QStringLiteral("The update feed names no valid archive size."));
    if (!sha || !hex.match(*sha).hasMatch())
        return invalid(QStringLiteral("The update feed names no valid archive checksum."));
    // A relative url replaces the last part of the feed's path: feed /app/feed with url x.tar.gz
    // gives /app/x.tar.gz. The address rule is applied after resolving, so it covers absolute urls
    // too.
    const QUrl archive = url ? feedUrl.resolved(QUrl(*url, QUrl::StrictMode)) : QUrl();
    if (!url || url->isEmpty() || !isAllowedUrl(archive.toString(QUrl::FullyEncoded)))
        return invalid(QStringLiteral("The update feed names no valid archive address."));
    if (!isVersion(runningVersion))
        return invalid(QStringLiteral("The running version \"%1\" cannot be compared.").arg(runningVersion));

    FeedCheck check;
    check.item = {*version, archive, *size, QByteArray::fromHex(sha->toLatin1())};
    // An equal or older version is upToDate, and the item is filled in all the same.
    check.result = compareVersions(*version, runningVersion) > 0 ? FeedCheck::Result::newer
                                                                 : FeedCheck::Result::upToDate;
    return check;
}
