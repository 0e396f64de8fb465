#pragma once
#include "Search/CollectionInfo.h"
#include "Search/Meme.h"

#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <nlohmann/json_fwd.hpp>

#include <functional>
#include <mutex>
#include <optional>
#include <utility>
#include <variant>

// The user's imported folder collections: one folder per collection under
// root, holding "collection.json" and the resized images in "full" and
// "thumb". The folder is the only state; every call reads it anew.
class UserCollections
{
public:
    // What the tagging server says about one image.
    struct Tags {
        QString ocr_text;
        QString description;
        QString character;
        QStringList emotions;
        QStringList actions;
        QStringList use_cases;
        QStringList keywords;
        QString language;
        bool nsfw = false;
        bool hateful = false;

        // All ten keys with their types; other keys ignored.
        static std::optional<Tags> decode(const nlohmann::json &object);
        QJsonObject encode() const;
        friend bool operator==(const Tags &, const Tags &) = default;
    };

    struct Item {
        QString id;
        QString file;
        QString thumb;
        QString orig;
        qint64 width = 0;
        qint64 height = 0;
        std::optional<Tags> tags;
        friend bool operator==(const Item &, const Item &) = default;
    };

    struct Stored {
        QString id;
        QString name;
        QDateTime created;
        QList<Item> items;

        // Strict: a missing key, a wrong type, an id or file name that could
        // leave the collection's folder, or a date that is not whole-second
        // ISO 8601 makes the whole record unreadable.
        static std::optional<Stored> decode(const QByteArray &json);
        QByteArray encode() const;
        friend bool operator==(const Stored &, const Stored &) = default;
    };

    // One row of list().
    struct Listed {
        QString id;
        QString name;
        int count = 0;
        int untagged = 0;
        friend bool operator==(const Listed &, const Listed &) = default;
    };

    // One collection to import: a proposed name and the image files in order.
    struct Plan {
        QString name;
        QStringList files;
        friend bool operator==(const Plan &, const Plan &) = default;
    };

    struct Result {
        int added = 0;
        int tagged = 0;
        int skipped = 0;
        std::optional<QString> tagError;
        // Set when the images could not be kept: the new collection's record
        // could not be written, so nothing was added.
        std::optional<QString> saveError;
    };

    struct Resized {
        QByteArray full;
        QByteArray thumb;
        QString ext; // "png" or "jpg"
        int width = 0;
        int height = 0;
    };

    // Why one image was not tagged.
    struct TagError {
        enum class Kind { server, other, limit, rateLimited };
        Kind kind = Kind::other;
        int status = 0;  // server
        QString text;    // other
        QString message() const;
        friend bool operator==(const TagError &, const TagError &) = default;
    };
    using TagResult = std::variant<Tags, TagError>;

    struct DeleteOutcome {
        enum class Kind { deleted, pending, failed };
        Kind kind = Kind::failed;
        QString message; // failed
        friend bool operator==(const DeleteOutcome &, const DeleteOutcome &) = default;
    };

    // Tagged count and the first failure's message.
    using TagRun = std::pair<int, std::optional<QString>>;
    using Progress = std::function<void(const QString &)>;

    // With no root, the "UserCollections" folder of the application's folder.
    explicit UserCollections(std::optional<QString> root = std::nullopt);
    UserCollections(const UserCollections &) = delete;
    UserCollections &operator=(const UserCollections &) = delete;

    const QString &root() const { return m_root; }

    // The store.
    QList<Listed> list() const;
    std::pair<QList<CollectionInfo>, QList<Meme>> load() const;
    std::optional<QImage> previewIcon(const QString &id, int side) const;
    // True when the record now holds the new name; a blank name or an
    // unreadable record changes nothing. A failed save is logged.
    bool rename(const QString &id, const QString &name);
    void deleteCollection(const QString &id);

    // Collection ids: "u" and 8 lower-case hex digits, equal to the folder name.
    static bool isValidId(const QString &id);

    // Tagging and deletion on the application's server. Blocking: never call
    // these on the GUI thread.
    static TagResult requestTags(const QByteArray &body, const QString &collection, const QString &file);
    static TagResult requestTagsRetrying(const QByteArray &body, const QString &collection, const QString &file);
    TagRun tagPending(const QString &id, const Progress &progress);
    TagRun retryAll(const Progress &progress);
    static DeleteOutcome deleteCloudData();
    // Seconds between rate-limited attempts: "MEME_TAG_RETRY_DELAY", else 10.
    static double retryDelay();
    static double parseRetryDelay(const std::optional<QString> &text);
    // Every character but letters, marks and digits as %XX of its UTF-8 bytes.
    static QString percentEncode(const QString &text);

    // Folder import.
    static const QSet<QString> &imageExts();
    static QList<Plan> plan(const QString &folder);
    static QList<Plan> plan(const QStringList &selection);
    Result importCollection(const Plan &plan, const QString &name, const Progress &progress);
    static std::optional<Resized> resize(const QString &file);

private:
    std::optional<Stored> read(const QString &id) const;
    // Writes the record whole; false (and logged) when it could not.
    bool save(const Stored &record) const;
    QList<Stored> allStored() const;
    // Writes one image into the collection's "full" or "thumb" folder;
    // false when that folder is missing or reached through a link.
    bool writeImage(const QString &subfolder, const QString &name, const QByteArray &bytes) const;
    Meme meme(const Stored &record, const Item &item, int order) const;
    static QImage squareIcon(const QImage &image, int side);
    std::optional<QByteArray> uploadBody(const QString &id, const QString &file) const;
    static std::optional<QByteArray> encode(const QImage &image, bool png);
    static std::optional<QImage> downscaled(const QByteArray &data, int max);
    static std::optional<Resized> resize(const QByteArray &data);

    QString m_root;
    // Guards a tagging run's shared values and the record saves that must not
    // race a rename.
    std::mutex m_lock;
};
