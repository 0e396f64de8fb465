#pragma once
#include <QByteArray>
#include <QHashFunctions>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <functional>
#include <optional>

// One catalogue record: a server meme, a sticker or an item of the user's own
// library. Lists and maps identify a record by `id`; equality and hashing
// cover every field, so an edited record is a different value.
struct Meme {
    QString id;
    QString template_; // JSON key "template"
    QString ocr_text;
    QString description;
    QStringList emotions;
    QStringList use_cases;
    QStringList keywords;
    QString thumb;
    QString full;
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::int64_t bytes = 0;
    std::optional<std::int64_t> popularity;
    std::optional<QString> collection_id;
    std::optional<QString> character;
    std::optional<QStringList> actions;
    std::optional<std::int64_t> order;
    std::optional<QString> blur;

    // Strict: the twelve required keys with their exact types, optionals
    // absent or null or of their type; anything else gives nothing.
    static std::optional<Meme> decode(const nlohmann::json &object);
    static std::optional<Meme> decode(const QJsonObject &object);
    static std::optional<Meme> decode(const QByteArray &utf8Json);
    // A record the server sent: as decode(), and nothing when it names a file
    // on this computer, which only records we build ourselves may.
    static std::optional<Meme> decodeServer(const nlohmann::json &object);

    // Required keys always, optionals only when present.
    nlohmann::json encode() const;
    QByteArray encodeBytes() const;

    // The extension of `full`'s last path component, lower-cased, is "png".
    bool isPNG() const;

    // A "file:" URL: only records we build ourselves may carry one.
    static bool isLocalURL(const QString &text);
    // `thumb` or `full` names a local file.
    bool namesLocalFile() const;

    friend bool operator==(const Meme &, const Meme &) = default;
};

size_t qHash(const Meme &meme, size_t seed = 0) noexcept;

template <>
struct std::hash<Meme> {
    size_t operator()(const Meme &meme) const noexcept { return qHash(meme); }
};
