#pragma once
#include "Data/CollectionRecord.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <variant>

// The tagging server's one exchange: an image up, its tags back. Blocking:
// never call it on the GUI thread.
namespace TagClient {

// Why one image was not tagged.
struct TagError {
    enum class Kind { server, other, limit, rateLimited };
    Kind kind = Kind::other;
    int status = 0; // server
    QString text;   // other
    QString message() const;
    friend bool operator==(const TagError &, const TagError &) = default;
};
using TagResult = std::variant<CollectionTags, TagError>;

TagResult requestTags(const QByteArray &body, const QString &collection, const QString &file);
// Asks again while the server asks us to slow down: five attempts at most,
// waiting retryDelay() times the attempt number between them.
TagResult requestTagsRetrying(const QByteArray &body, const QString &collection, const QString &file);
// Seconds between rate-limited attempts: "MEME_TAG_RETRY_DELAY", else 10.
double retryDelay();
double parseRetryDelay(const std::optional<QString> &text);
// Every character but letters, marks and digits as %XX of its UTF-8 bytes.
QString percentEncode(const QString &text);

}
