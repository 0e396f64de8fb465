#pragma once
#include <QByteArray>
#include <QHashFunctions>
#include <QList>
#include <QString>
#include <QStringList>

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>

// One sticker collection, from the server's "collections.json" or one of the
// user's imported folders (owner "me", source "import"). A sticker is a Meme
// whose `collection_id` names its collection. Lists identify a collection by
// `id`; equality and hashing cover every field.
struct CollectionInfo {
    QString id;
    QString name;
    QString name_en;
    std::optional<QString> theme;
    QStringList keywords;
    QString cover; // id of the cover sticker
    std::int64_t count = 0;
    QString owner;
    QString source;

    // Every key but "theme" is required with its exact type; unknown keys are
    // ignored.
    static std::optional<CollectionInfo> decode(const nlohmann::json &object);
    // A JSON array whose every element decodes; one bad element fails it all.
    static std::optional<QList<CollectionInfo>> decodeList(const QByteArray &utf8Json);

    // "theme" only when present.
    nlohmann::json encode() const;

    friend bool operator==(const CollectionInfo &, const CollectionInfo &) = default;
};

size_t qHash(const CollectionInfo &info, size_t seed = 0) noexcept;
