#pragma once
#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <nlohmann/json_fwd.hpp>

#include <optional>

// The record of one imported collection, as its "collection.json" holds it.

// What the tagging server says about one image.
struct CollectionTags {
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
    static std::optional<CollectionTags> decode(const nlohmann::json &object);
    QJsonObject encode() const;
    friend bool operator==(const CollectionTags &, const CollectionTags &) = default;
};

struct CollectionItem {
    QString id;
    QString file;
    QString thumb;
    QString orig;
    qint64 width = 0;
    qint64 height = 0;
    std::optional<CollectionTags> tags;
    friend bool operator==(const CollectionItem &, const CollectionItem &) = default;
};

struct CollectionRecord {
    QString id;
    QString name;
    QDateTime created;
    QList<CollectionItem> items;

    // Strict: a missing key, a wrong type, an id or file name that could
    // leave the collection's folder, or a date that is not whole-second
    // ISO 8601 makes the whole record unreadable.
    static std::optional<CollectionRecord> decode(const QByteArray &json);
    QByteArray encode() const;
    friend bool operator==(const CollectionRecord &, const CollectionRecord &) = default;

    // Collection ids: "u" and 8 lower-case hex digits, equal to the folder name.
    static bool isValidId(const QString &id);
};
