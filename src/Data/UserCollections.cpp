#include "Data/UserCollections.h"

#include "Data/InternetDate.h"
#include "Platform/AtomicFile.h"
#include "Platform/Images.h"
#include "Platform/JsonRead.h"
#include "Platform/LocalFile.h"
#include "Platform/Paths.h"
#include "Platform/SystemLog.h"
#include "Search/LocalIndex.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QUrl>

#include <nlohmann/json.hpp>

#include <algorithm>

namespace {

// A record of 10,000 tagged items is a few megabytes.
constexpr qint64 kRecordCap = 32 * 1024 * 1024;
// Thumbnails are at most 256 px a side.
constexpr qint64 kThumbCap = 16 * 1024 * 1024;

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

// The value under key, or nothing when it is missing or null.
const nlohmann::json *field(const nlohmann::json &object, const char *key)
{
    const auto it = object.find(key);
    return it == object.end() || it->is_null() ? nullptr : &*it;
}

std::optional<QString> text(const nlohmann::json &object, const char *key)
{
    const auto *v = field(object, key);
    return v ? JsonRead::text(*v) : std::nullopt;
}

std::optional<QStringList> textList(const nlohmann::json &object, const char *key)
{
    const auto *v = field(object, key);
    return v ? JsonRead::textList(*v) : std::nullopt;
}

std::optional<qint64> integer(const nlohmann::json &object, const char *key)
{
    const auto *v = field(object, key);
    return v ? JsonRead::integer(*v) : std::nullopt;
}

QJsonArray toArray(const QStringList &list)
{
    return QJsonArray::fromStringList(list);
}

QString fileUrl(const QString &path)
{
    return QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
}

}

// Tags

std::optional<UserCollections::Tags> UserCollections::Tags::decode(const nlohmann::json &o)
{
    if (!o.is_object())
        return std::nullopt;
    Tags t;
    auto ocr = text(o, "ocr_text");
    auto description = text(o, "description");
    auto character = text(o, "character");
    auto language = text(o, "language");
    auto emotions = textList(o, "emotions");
    auto actions = textList(o, "actions");
    auto useCases = textList(o, "use_cases");
    auto keywords = textList(o, "keywords");
    const auto *nsfw = field(o, "nsfw");
    const auto *hateful = field(o, "hateful");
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

QJsonObject UserCollections::Tags::encode() const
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

// Stored

std::optional<UserCollections::Stored> UserCollections::Stored::decode(const QByteArray &json)
{
    const auto o = nlohmann::json::parse(json.constBegin(), json.constEnd(), nullptr, false);
    if (!o.is_object())
        return std::nullopt;
    auto id = text(o, "id");
    auto name = text(o, "name");
    auto createdText = text(o, "created");
    const auto *items = field(o, "items");
    if (!id || !name || !createdText || !items || !items->is_array() || !isValidId(*id))
        return std::nullopt;
    auto created = InternetDate::parse(*createdText);
    if (!created)
        return std::nullopt;

    Stored s;
    s.id = *id;
    s.name = *name;
    s.created = *created;
    for (const nlohmann::json &io : *items) {
        if (!io.is_object())
            return std::nullopt;
        Item item;
        auto itemId = text(io, "id");
        auto file = text(io, "file");
        auto thumb = text(io, "thumb");
        auto orig = text(io, "orig");
        auto width = integer(io, "width");
        auto height = integer(io, "height");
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
        if (const auto *tags = field(io, "tags")) {
            item.tags = Tags::decode(*tags);
            if (!item.tags)
                return std::nullopt;
        }
        s.items << item;
    }
    return s;
}

QByteArray UserCollections::Stored::encode() const
{
    QJsonArray array;
    for (const Item &item : items) {
        QJsonObject io{
            {QStringLiteral("id"), item.id},
            {QStringLiteral("file"), item.file},
            {QStringLiteral("thumb"), item.thumb},
            {QStringLiteral("orig"), item.orig},
            {QStringLiteral("width"), item.width},
            {QStringLiteral("height"), item.height},
        };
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

// The store

UserCollections::UserCollections(std::optional<QString> root)
    : m_root(root ? *root : Paths::appSupport() + QStringLiteral("/UserCollections"))
{
    Paths::makeFolder(m_root);
}

bool UserCollections::isValidId(const QString &id)
{
    return matches(QStringLiteral("u[0-9a-f]{8}"), id);
}

std::optional<UserCollections::Stored> UserCollections::read(const QString &id) const
{
    if (!isValidId(id))
        return std::nullopt;
    // A linked folder or record is not ours: tagging would upload whatever
    // it points at.
    const auto bytes = LocalFile::readInside(m_root, id + QStringLiteral("/collection.json"), kRecordCap);
    if (!bytes)
        return std::nullopt;
    auto record = Stored::decode(*bytes);
    // A record that names another folder is not this collection's.
    if (!record || record->id != id)
        return std::nullopt;
    return record;
}

bool UserCollections::save(const Stored &record) const
{
    // The folder comes from the import, so a deleted collection stays
    // deleted; a linked one is not ours to write into.
    const bool saved = isValidId(record.id) && LocalFile::isFolderInside(m_root, record.id)
        && AtomicFile::write(m_root + QLatin1Char('/') + record.id + QStringLiteral("/collection.json"), record.encode());
    if (!saved)
        SystemLog::line(QStringLiteral("collection record could not be saved: ") + record.id);
    return saved;
}

QList<UserCollections::Stored> UserCollections::allStored() const
{
    QList<Stored> records;
    const QStringList entries = QDir(m_root).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString &entry : entries) {
        if (auto record = read(entry))
            records << *record;
    }
    std::stable_sort(records.begin(), records.end(),
                     [](const Stored &a, const Stored &b) { return a.created < b.created; });
    return records;
}

QList<UserCollections::Listed> UserCollections::list() const
{
    QList<Listed> rows;
    for (const Stored &record : allStored()) {
        const int untagged = static_cast<int>(std::count_if(record.items.begin(), record.items.end(),
                                                            [](const Item &i) { return !i.tags; }));
        rows << Listed{record.id, record.name, static_cast<int>(record.items.size()), untagged};
    }
    return rows;
}

Meme UserCollections::meme(const Stored &record, const Item &item, int order) const
{
    const QString folder = m_root + QLatin1Char('/') + record.id;
    Meme m;
    m.id = item.id;
    if (item.tags) {
        m.ocr_text = item.tags->ocr_text;
        m.description = item.tags->description;
        m.emotions = item.tags->emotions;
        m.use_cases = item.tags->use_cases;
        m.keywords = item.tags->keywords;
        m.character = item.tags->character;
        m.actions = item.tags->actions;
    }
    m.keywords << LocalIndex::tokens(QFileInfo(item.orig).completeBaseName());
    m.thumb = fileUrl(folder + QStringLiteral("/thumb/") + item.thumb);
    m.full = fileUrl(folder + QStringLiteral("/full/") + item.file);
    m.width = item.width;
    m.height = item.height;
    m.bytes = 0;
    m.popularity = 0;
    m.collection_id = record.id;
    m.order = order;
    return m;
}

std::pair<QList<CollectionInfo>, QList<Meme>> UserCollections::load() const
{
    QList<CollectionInfo> collections;
    QList<Meme> stickers;
    for (const Stored &record : allStored()) {
        if (record.items.isEmpty())
            continue;
        for (int i = 0; i < record.items.size(); ++i)
            stickers << meme(record, record.items[i], i + 1);
        CollectionInfo info;
        info.id = record.id;
        info.name = record.name;
        info.cover = record.items.first().id;
        info.count = record.items.size();
        info.owner = QStringLiteral("me");
        info.source = QStringLiteral("import");
        collections << info;
    }
    return {collections, stickers};
}

QImage UserCollections::squareIcon(const QImage &image, int side)
{
    // Drawn at twice the size so it stays sharp on high-density screens.
    const qreal dpr = 2.0;
    QImage icon(QSize(side, side) * dpr, QImage::Format_ARGB32_Premultiplied);
    icon.setDevicePixelRatio(dpr);
    icon.fill(Qt::transparent);
    QPainter p(&icon);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF square(0, 0, side, side);
    QPainterPath rounded;
    rounded.addRoundedRect(square, 0.18 * side, 0.18 * side);
    p.fillPath(rounded, QColor(128, 128, 128, 46));
    p.setClipPath(rounded);
    const QRectF inner = square.adjusted(0.06 * side, 0.06 * side, -0.06 * side, -0.06 * side);
    const qreal s = std::min(inner.width() / std::max(image.width(), 1), inner.height() / std::max(image.height(), 1));
    const QSizeF drawn(image.width() * s, image.height() * s);
    p.drawImage(QRectF(inner.center() - QPointF(drawn.width() / 2, drawn.height() / 2), drawn), image);
    return icon;
}

std::optional<QImage> UserCollections::previewIcon(const QString &id, int side) const
{
    const auto record = read(id);
    if (!record || record->items.isEmpty())
        return std::nullopt;
    const auto bytes = LocalFile::readInside(m_root, id + QStringLiteral("/thumb/") + record->items.first().thumb, kThumbCap);
    const QImage thumb = bytes ? Images::decode(*bytes) : QImage();
    if (thumb.isNull())
        return std::nullopt;
    return squareIcon(thumb, side);
}

bool UserCollections::rename(const QString &id, const QString &name)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return false;
    // Under the lock, so a tagging run's save cannot bring back the old name.
    std::lock_guard lock(m_lock);
    auto record = read(id);
    if (!record)
        return false;
    record->name = trimmed;
    return save(*record);
}

void UserCollections::deleteCollection(const QString &id)
{
    if (!isValidId(id))
        return;
    const QString folder = m_root + QLatin1Char('/') + id;
    // Never follow a link out of the store.
    if (QFileInfo(folder).isSymLink()) {
        QFile::remove(folder);
        return;
    }
    QDir(folder).removeRecursively();
}
