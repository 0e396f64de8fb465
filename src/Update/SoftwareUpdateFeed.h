#pragma once
#include <QByteArray>
#include <QString>
#include <QUrl>

#include <optional>

// The signed update feed. The file is one line holding the base64 Ed25519
// signature of everything after that line, then the feed itself, a JSON
// object:
//
//   {"version": "0.2.0", "url": "quodlin-0.2.0.tar.gz", "size": 123, "sha256": "<hex>"}
//
// "url" may be relative to the feed's address. The signature is checked
// before a byte of the feed is parsed; tools/sign-feed writes such files.
namespace SoftwareUpdate {

// The feed file is refused when larger.
inline constexpr qsizetype kMaxFeedBytes = 64 * 1024;
// The archive, and everything unpacked from it, must stay below this.
inline constexpr qint64 kMaxArchiveBytes = qint64(1) << 30;

// A version is one to four dot-separated numbers ("0.2", "1.10.3"), each at
// most nine digits without leading zeros: it also names a folder on disk.
bool isVersion(const QString &text);
// Negative, zero or positive as a is older, the same or newer than b; both
// must be versions.
int compareVersions(const QString &a, const QString &b);

// An address we fetch updates from: "https://" followed by a host, or plain
// "http://" to a loopback address (127.0.0.0/8, ::1). The scheme is compared
// exactly as written.
bool isAllowedUrl(const QString &text);

// The Ed25519 public key, base64 of 32 bytes; empty when it is not.
QByteArray decodePublicKey(const QString &base64);

struct FeedItem {
    QString version;    // also the update's display version
    QUrl archive;       // resolved against the feed's address
    qint64 size = 0;
    QByteArray sha256;  // 32 bytes
};

struct FeedCheck {
    enum class Result { newer, upToDate, invalid };
    Result result = Result::invalid;
    FeedItem item;  // newer and upToDate: the feed's offer
    QString error;  // invalid: why, in plain words
};

// Verifies and reads a fetched feed file, then compares its version with the
// running one: anything not newer is not offered.
FeedCheck checkFeed(const QByteArray &file, const QByteArray &publicKey, const QUrl &feedUrl,
                    const QString &runningVersion);

}
