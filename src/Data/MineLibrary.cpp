/*
 * Stores each imported picture in a folder named after a hash of its bytes and rebuilds the list
 * from those folders on each call. listLocked is the one reader of the records: add, update, list
 * and memes go through it with m_lock held, so a folder it does not accept is no item for them.
 * add decodes outside the lock, looks for a duplicate before and after, and writes "meta.json"
 * last. search touches no file and works on the records it is given, such as those from memes.
 */
#include "Data/MineLibrary.h"

#include "Data/InternetDate.h"
#include "Platform/AtomicFile.h"
#include "Platform/JsonRead.h"
#include "Platform/LocalFile.h"
#include "Platform/Paths.h"
#include "Platform/SystemLog.h"
#include "Search/TokenRule.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <nlohmann/json.hpp>

#include <algorithm>

namespace {

constexpr qint64 metaCap = 1024 * 1024;
// "full.png" is at most 512 px a side; anything far larger is not ours.
constexpr qint64 imageCap = 16 * 1024 * 1024;

using json = nlohmann::json;

// Removes a folder with its contents, or a stray file or link itself (never
// what a link points to).
void removeEntry(const QString &path)
{
    // isDir follows links, so a link to a folder needs the second test to be removed as a link.
    const QFileInfo info(path);
    if (info.isDir() && !info.isSymLink())
        QDir(path).removeRecursively();
    else
        QFile::remove(path);
}

// Makes a file name readable as a title: "party_cat-2" becomes "party cat 2".
QString replaced(QString text)
{
    return text.replace(u'_', u' ').replace(u'-', u' ');
}

} // namespace

std::optional<MineLibrary::Item> MineLibrary::Item::decode(const QByteArray &bytes)
{
    // With exceptions off, malformed text gives a discarded value, which fails the object test
    // like an array or a number does.
    const json object = json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    if (!object.is_object())
        return std::nullopt;
    Item item;
    const auto id = JsonRead::text(object, "id");
    const auto kind = JsonRead::text(object, "kind");
    const auto title = JsonRead::text(object, "title");
    const auto description = JsonRead::text(object, "description");
    const auto created = JsonRead::text(object, "created");
    const auto width = JsonRead::integer(object, "width");
    const auto height = JsonRead::integer(object, "height");
    if (!id || !kind || !title || !description || !created || !width || !height)
        return std::nullopt;
    const auto date = InternetDate::parse(*created);
    if (!date)
        return std::nullopt;
    // A missing key and a value that is no list of texts both end as none here, so either rejects
    // the record.
    const auto tags = object.find("tags");
    const auto tagList = tags == object.end() ? std::nullopt : JsonRead::textList(*tags);
    if (!tagList)
        return std::nullopt;
    item.tags = *tagList;
    // Absent and null both mean no glyph; a value of another type rejects the whole record instead
    // of being dropped.
    const auto glyph = object.find("glyphID");
    if (glyph != object.end() && !glyph->is_null()) {
        item.glyphID = JsonRead::text(*glyph);
        if (!item.glyphID)
            return std::nullopt;
    }
    item.id = *id;
    item.kind = *kind;
    item.title = *title;
    item.description = *description;
    item.created = *date;
    item.width = *width;
    item.height = *height;
    return item;
}

QByteArray MineLibrary::Item::encode() const
{
    json tagList = json::array();
    for (const QString &tag : tags)
        tagList.push_back(tag.toStdString());
    json object = {
        {"id", id.toStdString()},
        {"kind", kind.toStdString()},
        {"title", title.toStdString()},
        {"description", description.toStdString()},
        {"tags", tagList},
        {"created", InternetDate::text(created).toStdString()},
        {"width", width},
        {"height", height},
    };
    // The key is left out rather than written as null when there is no glyph.
    if (glyphID)
        object["glyphID"] = glyphID->toStdString();
    return QByteArray::fromStdString(object.dump());
}

// The root is made absolute so that paths and file URLs built from it do not change with the
// working directory. A null labeler is replaced here because add dereferences m_labeler without a
// check.
MineLibrary::MineLibrary(std::optional<QString> root, std::shared_ptr<const Labeler> labeler)
    : m_root(root ? QFileInfo(*root).absoluteFilePath() : Paths::appSupport() + QStringLiteral("/Mine")),
      m_labeler(labeler ? std::move(labeler) : Labeler::none())
{
    Paths::makeFolder(m_root);
}

bool MineLibrary::isItemID(const QString &id)
{
    // The whole text: "$" alone would let a final line feed through.
    static const QRegularExpression form(QRegularExpression::anchoredPattern(QStringLiteral("g_[0-9a-f]{12}")));
    return form.match(id).hasMatch();
}

QString MineLibrary::itemID(const QByteArray &bytes)
{
    // The first 6 of the hash's 32 bytes give 12 lower-case hex digits, the form isItemID demands.
    // Only the bytes count: the same picture under another file name gets the same id and is a
    // duplicate.
    return QStringLiteral("g_") + QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).left(6).toHex());
}

QString MineLibrary::folder(const QString &id) const
{
    return m_root + u'/' + id;
}

QUrl MineLibrary::thumbURL(const QString &id) const
{
    // The form is checked before a path is built, so an id such as "../x" gives an empty URL and
    // not a place outside the root.
    return isItemID(id) ? QUrl::fromLocalFile(folder(id) + QStringLiteral("/thumb.png")) : QUrl();
}

QUrl MineLibrary::fullURL(const QString &id) const
{
    return isItemID(id) ? QUrl::fromLocalFile(folder(id) + QStringLiteral("/full.png")) : QUrl();
}

// The caller must hold m_lock. It is not recursive, so locking it again in here would deadlock.
QList<MineLibrary::Item> MineLibrary::listLocked() const
{
    QList<Item> items;
    const QStringList entries =
        QDir(m_root).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString &entry : entries) {
        // Only a folder with a well-formed id whose record names that same id
        // is an item: nothing else read from the folder ever builds a path.
        if (!isItemID(entry))
            continue;
        const auto bytes = LocalFile::readInside(m_root, entry + QStringLiteral("/meta.json"), metaCap);
        if (!bytes)
            continue;
        auto item = Item::decode(*bytes);
        if (item && item->id == entry)
            items.append(std::move(*item));
    }
    // Dates have whole seconds, so ties are common; the stable sort leaves those in the name order
    // of entryList, the same on every read.
    std::stable_sort(items.begin(), items.end(), [](const Item &a, const Item &b) { return a.created > b.created; });
    return items;
}

QList<MineLibrary::Item> MineLibrary::list()
{
    std::lock_guard guard(m_lock);
    return listLocked();
}

bool MineLibrary::writeFile(const QString &id, const QString &name, const QByteArray &bytes) const
{
    // A linked item folder is not ours to write into.
    return isItemID(id) && LocalFile::isFolderInside(m_root, id)
        && AtomicFile::write(folder(id) + u'/' + name, bytes);
}

bool MineLibrary::writeMeta(const Item &item) const
{
    return writeFile(item.id, QStringLiteral("meta.json"), item.encode());
}

// Runs in three stages: a quick duplicate check under the lock, then decoding, PNG encoding and
// labelling without it, then a second check and the writes under the lock again. Whatever fails
// before the last stage leaves nothing on disk.
MineLibrary::AddResult MineLibrary::add(const ImportedItem &imported, const std::optional<QString> &title,
                                        const std::optional<QString> &description)
{
    const bool genmoji = imported.kind == ImportedItem::Kind::genmoji;
    const QByteArray &bytes = imported.data;
    QString automatic = genmoji ? imported.description : QString();
    const QString fileName = genmoji ? QString() : imported.name.value_or(QString());
    const QString id = itemID(bytes);
    // Call only with m_lock held. It looks for a listed item, not for a folder, so a folder whose
    // record cannot be read does not count as stored and the import writes into it.
    const auto storedAlready = [&]() -> std::optional<Item> {
        for (const Item &stored : listLocked())
            if (stored.id == id)
                return stored;
        return std::nullopt;
    };
    {
        std::lock_guard guard(m_lock);
        if (const auto stored = storedAlready())
            return AddResult::duplicate(*stored);
    }

    // Decoding is the slow part: it runs outside the lock, so a listing
    // waits for the writes only.
    const auto full = raster(bytes, 512);
    // Made from the source bytes again, not from the 512 px picture. Since raster never scales up,
    // a source of 100 by 80 gives that size both times.
    const auto thumb = raster(bytes, 256);
    if (!full || !thumb)
        return AddResult::failed();
    const auto fullPNG = png(full->image);
    const auto thumbPNG = png(thumb->image);
    if (!fullPNG || !thumbPNG)
        return AddResult::failed();

    Item item;
    item.id = id;
    item.kind = genmoji ? QStringLiteral("genmoji") : QStringLiteral("image");
    if (!genmoji) {
        // Labelling works on the small picture. The joined labels also serve as the description
        // when the caller gives none.
        item.tags = labels(thumb->image, *m_labeler);
        if (automatic.isEmpty())
            automatic = item.tags.join(QStringLiteral(", "));
    }
    // Without a given title, the file name comes first, then the automatic description, then
    // "Untitled". An image named "party_cat" becomes "party cat"; a pasted one without a name but
    // with the labels cat and animal becomes "cat, animal". A Genmoji has no file name here, so
    // its own description is tried first.
    QString chosen;
    if (title) {
        chosen = *title;
    } else {
        chosen = replaced(fileName);
        if (chosen.isEmpty())
            chosen = automatic;
        if (chosen.isEmpty())
            chosen = QStringLiteral("Untitled");
    }
    item.title = chosen.trimmed();
    item.description = description ? *description : automatic;
    if (genmoji)
        item.glyphID = imported.id;
    // Already cut to whole seconds, so the item returned equals the one decoded from disk later.
    item.created = InternetDate::now();
    item.width = full->image.width();
    item.height = full->image.height();

    std::lock_guard guard(m_lock);
    // The same bytes may have been stored meanwhile.
    if (const auto stored = storedAlready())
        return AddResult::duplicate(*stored);
    const QString dir = folder(id);
    // The chain stops at the first failure. The record goes last because listLocked recognises an
    // item by it: an import cut short before that leaves a folder that is not listed.
    const bool written = Paths::makeFolder(dir)
        && (!genmoji || writeFile(id, QStringLiteral("original.heic"), bytes))
        && writeFile(id, QStringLiteral("full.png"), *fullPNG)
        && writeFile(id, QStringLiteral("thumb.png"), *thumbPNG)
        && writeMeta(item);
    if (!written) {
        // Takes away the files written so far. No listed item can be lost, since the check above
        // found none with this id.
        removeEntry(dir);
        return AddResult::failed();
    }
    return AddResult::added(std::move(item));
}

void MineLibrary::update(const QString &id, const std::optional<QString> &title, const std::optional<QString> &description)
{
    if (!isItemID(id))
        return;
    // Held from the read to the write, so no other change made through this instance falls between
    // them and gets overwritten.
    std::lock_guard guard(m_lock);
    const QList<Item> items = listLocked();
    const auto it = std::find_if(items.begin(), items.end(), [&](const Item &item) { return item.id == id; });
    if (it == items.end())
        return;
    Item item = *it;
    if (title) {
        // Blank means spaces and tabs only; the stored title is trimmed of
        // line breaks too.
        const bool blank = std::all_of(title->begin(), title->end(), [](QChar c) { return c == u' ' || c == u'\t'; });
        // An empty title passes the test above as well, so clearing it keeps the old one, whereas
        // an empty description is stored.
        if (!blank)
            item.title = title->trimmed();
    }
    if (description)
        item.description = *description;
    // The caller gets no result; a failed save shows only in the log.
    if (!writeMeta(item))
        SystemLog::line(QStringLiteral("library item could not be saved: ") + id);
}

void MineLibrary::delete_(const QString &id)
{
    if (!isItemID(id))
        return;
    std::lock_guard guard(m_lock);
    // An id of the right form with no folder is harmless: there is nothing to remove.
    removeEntry(folder(id));
}

void MineLibrary::deleteAll()
{
    std::lock_guard guard(m_lock);
    // Hidden and System bring in dot files and broken links too. Without NoDotAndDotDot the loop
    // would also be given the root itself and its parent.
    const QStringList entries =
        QDir(m_root).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &entry : entries)
        removeEntry(m_root + u'/' + entry);
}

QList<Meme> MineLibrary::memes()
{
    QList<Item> items;
    {
        // The lock covers the disk read only; the records are built from the copied items.
        std::lock_guard guard(m_lock);
        items = listLocked();
    }
    QList<Meme> records;
    records.reserve(items.size());
    for (const Item &item : items) {
        Meme meme;
        meme.id = item.id;
        // The title goes into the field that search weighs highest.
        meme.ocr_text = item.title;
        meme.description = item.description;
        meme.keywords = item.tags;
        // Fully encoded, so a space in the root's path appears as %20.
        meme.thumb = thumbURL(item.id).toString(QUrl::FullyEncoded);
        meme.full = fullURL(item.id).toString(QUrl::FullyEncoded);
        meme.width = item.width;
        meme.height = item.height;
        meme.bytes = 0;
        meme.popularity = 0;
        meme.collection_id = QStringLiteral("mine");
        records.append(std::move(meme));
    }
    return records;
}

std::optional<PasteboardItem> MineLibrary::pasteboardItem(const Meme &meme, bool fileURL) const
{
    if (!isItemID(meme.id))
        return std::nullopt;
    const QUrl url = fullURL(meme.id);
    // If the picture cannot be read the result is none, even for a drag, so a file URL is not
    // offered without its image.
    const auto bytes = LocalFile::readInside(m_root, meme.id + QStringLiteral("/full.png"), imageCap);
    if (!bytes)
        return std::nullopt;
    PasteboardItem item;
    item.set(PasteboardType::png, *bytes);
    if (fileURL)
        item.set(PasteboardType::fileURL, PasteboardItem::uriList(url.toString(QUrl::FullyEncoded)));
    return item;
}

// Scores the records, sorts them by score and only then cuts to the limit, so a good match late in
// the list is not lost.
QList<Meme> MineLibrary::search(const SearchText &query, const QList<Meme> &records, int limit)
{
    if (limit <= 0)
        return {};
    // Nothing to score by, so the order of the records is kept.
    if (query.isEmpty())
        return records.mid(0, limit);

    struct Scored {
        double score;
        qsizetype position;
    };
    QList<Scored> kept;
    for (qsizetype i = 0; i < records.size(); ++i) {
        const Meme &m = records[i];
        // Fields by falling weight, each cut into tokens only when a query
        // token reaches it.
        const QString texts[] = {m.ocr_text, m.description, m.keywords.join(u' ')};
        constexpr double weights[] = {3.0, 2.0, 1.0};
        std::optional<QStringList> tokens[3];
        // For "happy cat", a record titled "Happy cat" scores 3 + 3 = 6, and one titled "Happy"
        // with cat only among its keywords 3 + 1 = 4. A record where some token matches no field
        // gives no score and is left out.
        const auto score = TokenRule::prefixScore(
            query.tokens(), 3, [&](size_t f) { return weights[f]; },
            [&](size_t f) -> const QStringList & {
                // Kept for the rest of this record, so a second query token does not cut the same
                // field again.
                if (!tokens[f])
                    tokens[f] = TokenRule::tokens(texts[f]);
                return *tokens[f];
            });
        if (score)
            kept.append({*score, i});
    }
    // Equal scores keep the order of the records, which is newest first for those from memes.
    std::stable_sort(kept.begin(), kept.end(), [](const Scored &a, const Scored &b) { return a.score > b.score; });
    QList<Meme> result;
    for (qsizetype i = 0; i < kept.size() && i < limit; ++i)
        result.append(records[kept[i].position]);
    return result;
}
