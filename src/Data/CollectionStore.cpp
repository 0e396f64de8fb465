/*
 * Keeps imported collections as folders on disk and turns them into lists, search entries and
 * preview icons. Listing, loading, previewing and renaming all get their records through read(),
 * so a record it rejects is missing from every one of them. Records leave through save() and
 * images through writeImage(); both need the target folder to exist already as a real folder below
 * the root. rename() holds the store's lock from its read to its save, while save() takes no lock
 * itself, so a caller that already holds it can call save() without deadlock.
 */
#include "Data/CollectionStore.h"

#include "Platform/AtomicFile.h"
#include "Platform/Images.h"
#include "Platform/LocalFile.h"
#include "Platform/Paths.h"
#include "Platform/SystemLog.h"
#include "Search/TokenRule.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QPainterPath>
#include <QUrl>

#include <algorithm>

namespace {

// A record of 10,000 tagged items is a few megabytes.
constexpr qint64 kRecordCap = 32 * 1024 * 1024;
// Thumbnails are at most 256 px a side.
constexpr qint64 kThumbCap = 16 * 1024 * 1024;

QString fileUrl(const QString &path)
{
    return QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
}

}

CollectionStore::CollectionStore(QString root)
    : m_root(std::move(root))
{
    Paths::makeFolder(m_root);
}

std::optional<CollectionRecord> CollectionStore::read(const QString &id) const
{
    // The id becomes part of a path below, so anything but the fixed id form, such as "../x", must
    // end here.
    if (!CollectionRecord::isValidId(id))
        return std::nullopt;
    // A linked folder or record is not ours: tagging would upload whatever
    // it points at.
    const auto bytes = LocalFile::readInside(m_root, id + QStringLiteral("/collection.json"), kRecordCap);
    if (!bytes)
        return std::nullopt;
    auto record = CollectionRecord::decode(*bytes);
    // A record that names another folder is not this collection's.
    if (!record || record->id != id)
        return std::nullopt;
    return record;
}

// The checks run left to right and stop at the first failure, so nothing is encoded or written for
// a malformed id or a missing folder.
bool CollectionStore::save(const CollectionRecord &record) const
{
    // The folder comes from the import, so a deleted collection stays
    // deleted; a linked one is not ours to write into.
    const bool saved = CollectionRecord::isValidId(record.id) && LocalFile::isFolderInside(m_root, record.id)
        && AtomicFile::write(m_root + QLatin1Char('/') + record.id + QStringLiteral("/collection.json"), record.encode());
    if (!saved)
        SystemLog::line(QStringLiteral("collection record could not be saved: ") + record.id);
    return saved;
}

QList<CollectionRecord> CollectionStore::allStored() const
{
    QList<CollectionRecord> records;
    // Sorted by name first, so that the stable sort below leaves collections with equal creation
    // times in id order. Folders that are not collections drop out in read().
    const QStringList entries = QDir(m_root).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString &entry : entries) {
        if (auto record = read(entry))
            records << *record;
    }
    std::stable_sort(records.begin(), records.end(),
                     [](const CollectionRecord &a, const CollectionRecord &b) { return a.created < b.created; });
    return records;
}

QList<CollectionStore::Listed> CollectionStore::list() const
{
    QList<Listed> rows;
    for (const CollectionRecord &record : allStored()) {
        // A collection without items still gets a row here, with both counts at 0, although load()
        // leaves it out.
        const int untagged = static_cast<int>(std::count_if(record.items.begin(), record.items.end(),
                                                            [](const CollectionItem &i) { return !i.tags; }));
        rows << Listed{record.id, record.name, static_cast<int>(record.items.size()), untagged};
    }
    return rows;
}

// An item without tags keeps its text fields empty, but the words of its original file name below
// still make it searchable.
Meme CollectionStore::meme(const CollectionRecord &record, const CollectionItem &item, int order) const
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
    // Appended to the server's keywords, not replacing them. Only the last suffix is dropped:
    // "party.cat.png" contributes the tokens of "party.cat".
    m.keywords << TokenRule::tokens(QFileInfo(item.orig).completeBaseName());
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

std::pair<QList<CollectionInfo>, QList<Meme>> CollectionStore::load() const
{
    QList<CollectionInfo> collections;
    QList<Meme> stickers;
    for (const CollectionRecord &record : allStored()) {
        // The cover below is the first item's id, and first() must not be called on an empty list.
        if (record.items.isEmpty())
            continue;
        // Order counts from 1: the item at index 0 gets order 1.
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

// Fits the whole image, centred, into a rounded square. With side 100 the bitmap is 200 x 200
// pixels and the inner area 88 x 88 units; a 256 x 128 image is scaled by 88/256 and drawn at 88 x
// 44.
QImage CollectionStore::squareIcon(const QImage &image, int side)
{
    // Drawn at twice the size so it stays sharp on high-density screens.
    const qreal dpr = 2.0;
    QImage icon(QSize(side, side) * dpr, QImage::Format_ARGB32_Premultiplied);
    // Set before the painter opens, so all coordinates below run from 0 to side instead of
    // counting bitmap pixels.
    icon.setDevicePixelRatio(dpr);
    icon.fill(Qt::transparent);
    QPainter p(&icon);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF square(0, 0, side, side);
    QPainterPath rounded;
    rounded.addRoundedRect(square, 0.18 * side, 0.18 * side);
    p.fillPath(rounded, QColor(128, 128, 128, 46));
    // The clip keeps the corners of the image inside the rounded shape.
    p.setClipPath(rounded);
    const QRectF inner = square.adjusted(0.06 * side, 0.06 * side, -0.06 * side, -0.06 * side);
    // The smaller of the two ratios keeps the proportions and lets both sides fit. The lower bound
    // of 1 prevents a division by zero for an empty image.
    const qreal s = std::min(inner.width() / std::max(image.width(), 1), inner.height() / std::max(image.height(), 1));
    const QSizeF drawn(image.width() * s, image.height() * s);
    p.drawImage(QRectF(inner.center() - QPointF(drawn.width() / 2, drawn.height() / 2), drawn), image);
    return icon;
}

std::optional<QImage> CollectionStore::previewIcon(const QString &id, int side) const
{
    const auto record = read(id);
    if (!record || record->items.isEmpty())
        return std::nullopt;
    const auto bytes = LocalFile::readInside(m_root, id + QStringLiteral("/thumb/") + record->items.first().thumb, kThumbCap);
    // An unreadable file and undecodable bytes both end as a null image, so one check covers both.
    const QImage thumb = bytes ? Images::decode(*bytes) : QImage();
    if (thumb.isNull())
        return std::nullopt;
    return squareIcon(thumb, side);
}

bool CollectionStore::rename(const QString &id, const QString &name)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return false;
    // Under the lock, so a tagging run's save cannot bring back the old name.
    std::lock_guard lock(m_lock);
    // Read only after the lock is taken: tags saved by a checkpoint just before are then part of
    // the record written back.
    auto record = read(id);
    if (!record)
        return false;
    record->name = trimmed;
    return save(*record);
}

void CollectionStore::deleteCollection(const QString &id)
{
    // Guards the recursive removal below: an empty id would otherwise name the root itself and
    // delete every collection.
    if (!CollectionRecord::isValidId(id))
        return;
    const QString folder = m_root + QLatin1Char('/') + id;
    // Never follow a link out of the store.
    if (QFileInfo(folder).isSymLink()) {
        // Removes the link alone; the folder it points at keeps its contents.
        QFile::remove(folder);
        return;
    }
    QDir(folder).removeRecursively();
}

bool CollectionStore::writeImage(const QString &subfolder, const QString &name, const QByteArray &bytes) const
{
    // The subfolder is relative to the root, such as "u0123abcd/full", and is not created here:
    // the importer makes it beforehand.
    return LocalFile::isFolderInside(m_root, subfolder)
        && AtomicFile::write(m_root + QLatin1Char('/') + subfolder + QLatin1Char('/') + name, bytes);
}

std::optional<QByteArray> CollectionStore::readFile(const QString &relative, qint64 maxBytes) const
{
    return LocalFile::readInside(m_root, relative, maxBytes);
}
