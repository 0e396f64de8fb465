/*
 * Converts a collection's record between JSON bytes and the structs. Decoding checks every field
 * it needs and gives up at the first bad one, so a caller gets a complete record or none, never a
 * partial one. Encoding writes the same keys through Qt's JSON classes. The key names and types on
 * the two sides must change together, or records written here can no longer be read.
 */
#include "Data/CollectionRecord.h"

#include "Data/InternetDate.h"
#include "Platform/JsonRead.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

#include <nlohmann/json.hpp>

namespace {

// The pattern has to cover the whole text; a plain search would also accept a longer text that
// merely contains a match.
bool matches(const QString &pattern, const QString &text)
{
    return QRegularExpression(QRegularExpression::anchoredPattern(pattern)).match(text).hasMatch();
}

// File names inside "full" and "thumb" never leave those folders.
bool isSafeFileName(const QString &name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
        && !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

QJsonArray toArray(const QStringList &list)
{
    return QJsonArray::fromStringList(list);
}

}

std::optional<CollectionTags> CollectionTags::decode(const nlohmann::json &o)
{
    if (!o.is_object())
        return std::nullopt;
    CollectionTags t;
    // Each read gives an empty optional when the field cannot be used, and the single test below
    // then judges them all together.
    auto ocr = JsonRead::text(o, "ocr_text");
    auto description = JsonRead::text(o, "description");
    auto character = JsonRead::text(o, "character");
    auto language = JsonRead::text(o, "language");
    auto emotions = JsonRead::textList(o, "emotions");
    auto actions = JsonRead::textList(o, "actions");
    auto useCases = JsonRead::textList(o, "use_cases");
    auto keywords = JsonRead::textList(o, "keywords");
    const auto *nsfw = JsonRead::field(o, "nsfw");
    const auto *hateful = JsonRead::field(o, "hateful");
    // This tests presence, not content: an empty text, an empty list or a false flag is accepted,
    // while one absent key rejects all the tags.
    if (!ocr || !description || !character || !language || !emotions || !actions || !useCases
        || !keywords || !nsfw || !nsfw->is_boolean() || !hateful || !hateful->is_boolean())
        return std::nullopt;
    t.ocr_text = *ocr;
    t.description = *description;
    t.character = *character;
    t.language = *language;
    t.emotions = *emotions;
    t.actions = *actions;
    t.use_cases = *useCases;
    t.keywords = *keywords;
    t.nsfw = nsfw->get<bool>();
    t.hateful = hateful->get<bool>();
    return t;
}

QJsonObject CollectionTags::encode() const
{
    return QJsonObject{
        {QStringLiteral("ocr_text"), ocr_text},
        {QStringLiteral("description"), description},
        {QStringLiteral("character"), character},
        {QStringLiteral("emotions"), toArray(emotions)},
        {QStringLiteral("actions"), toArray(actions)},
        {QStringLiteral("use_cases"), toArray(use_cases)},
        {QStringLiteral("keywords"), toArray(keywords)},
        {QStringLiteral("language"), language},
        {QStringLiteral("nsfw"), nsfw},
        {QStringLiteral("hateful"), hateful},
    };
}

std::optional<CollectionRecord> CollectionRecord::decode(const QByteArray &json)
{
    // The final false turns parse exceptions off. Bad input then gives a discarded value, which is
    // no object and so ends at the next check.
    const auto o = nlohmann::json::parse(json.constBegin(), json.constEnd(), nullptr, false);
    if (!o.is_object())
        return std::nullopt;
    auto id = JsonRead::text(o, "id");
    auto name = JsonRead::text(o, "name");
    auto createdText = JsonRead::text(o, "created");
    const auto *items = JsonRead::field(o, "items");
    // The id is checked here because it doubles as the folder name. An empty items array passes
    // and gives a collection without images.
    if (!id || !name || !createdText || !items || !items->is_array() || !isValidId(*id))
        return std::nullopt;
    auto created = InternetDate::parse(*createdText);
    if (!created)
        return std::nullopt;

    CollectionRecord s;
    s.id = *id;
    s.name = *name;
    s.created = *created;
    // One bad item rejects the whole record rather than being skipped, so a damaged file does not
    // read as a smaller collection.
    for (const nlohmann::json &io : *items) {
        if (!io.is_object())
            return std::nullopt;
        CollectionItem item;
        auto itemId = JsonRead::text(io, "id");
        auto file = JsonRead::text(io, "file");
        auto thumb = JsonRead::text(io, "thumb");
        auto orig = JsonRead::text(io, "orig");
        auto width = JsonRead::integer(io, "width");
        auto height = JsonRead::integer(io, "height");
        if (!itemId || !file || !thumb || !orig || !width || !height)
            return std::nullopt;
        if (!isSafeFileName(*file) || !isSafeFileName(*thumb))
            return std::nullopt;
        item.id = *itemId;
        item.file = *file;
        item.thumb = *thumb;
        item.orig = *orig;
        item.width = *width;
        item.height = *height;
        // Tags are optional: without the key the image counts as untagged. Tags that are present
        // but incomplete make the whole record unreadable.
        if (const auto *tags = JsonRead::field(io, "tags")) {
            item.tags = CollectionTags::decode(*tags);
            if (!item.tags)
                return std::nullopt;
        }
        s.items << item;
    }
    return s;
}

// Checks nothing itself: a record with an id or file name that decode refuses is still written, so
// callers must keep to those rules.
QByteArray CollectionRecord::encode() const
{
    QJsonArray array;
    for (const CollectionItem &item : items) {
        QJsonObject io{
            {QStringLiteral("id"), item.id},
            {QStringLiteral("file"), item.file},
            {QStringLiteral("thumb"), item.thumb},
            {QStringLiteral("orig"), item.orig},
            {QStringLiteral("width"), item.width},
            {QStringLiteral("height"), item.height},
        };
        // The key is left out for an untagged image, because decode takes a missing key, not an
        // empty object, as having no tags.
        if (item.tags)
            io.insert(QStringLiteral("tags"), item.tags->encode());
        array << io;
    }
    const QJsonObject o{
        {QStringLiteral("id"), id},
        {QStringLiteral("name"), name},
        {QStringLiteral("created"), InternetDate::text(created)},
        {QStringLiteral("items"), array},
    };
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

bool CollectionRecord::isValidId(const QString &id)
{
    // "u0a1b2c3d" passes; "u0a1b2c3" is one digit short, and "U0A1B2C3D" fails on its capitals.
    return matches(QStringLiteral("u[0-9a-f]{8}"), id);
}
