/*
 * Sorts chosen files and folders into planned collections, then imports one plan at a time.
 * Planning looks at names and links, not at contents, so a planned file may still turn out to be
 * unreadable or no image. The import reads, deduplicates, resizes and stores each file while it
 * builds the record in memory, saves that record once after the last image, and only then starts
 * tagging, which reads the saved record back by its id. Files that drop out on the way are counted
 * as skipped and do not end the import.
 */
#include "Data/FolderImporter.h"

#include "Data/ImageResizer.h"
#include "Data/InternetDate.h"
#include "Platform/LocalFile.h"
#include "Platform/Text.h"

#include <QCollator>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QUuid>

#include <algorithm>

namespace {

// The file browser's order: case ignored, digit runs by value. An explicit
// locale, because the C locale turns numeric collation off.
bool fileNameLess(const QString &a, const QString &b)
{
    // Built once and shared by all comparisons of a sort. Numeric mode puts "img2" before "img10".
    static const QCollator collator = [] {
        QCollator c = Text::collator();
        c.setNumericMode(true);
        return c;
    }();
    return collator.compare(QFileInfo(a).fileName(), QFileInfo(b).fileName()) < 0;
}

// Makes two spellings of one path equal, as "/a/./x.png" and "/a/x.png". It works on the text
// alone: a link and its target stay different here, and only the digest check in importCollection
// catches that pair.
QString standardized(const QString &path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

bool isImageName(const QString &path)
{
    return FolderImporter::imageExts().contains(QFileInfo(path).suffix().toLower());
}

// Whether an entry found in a chosen folder is, or links to, what lies inside
// root (the chosen folder's canonical path): a link there may name any file
// of the user's, and an import sends its images to the tagging server.
bool staysInside(const QFileInfo &entry, const QString &root)
{
    if (!entry.isSymLink())
        return true;
    // Empty for a link whose target does not exist, which is then refused.
    const QString target = entry.canonicalFilePath();
    // The slash ends the match at a folder boundary: with root "/a/pics", a target in "/a/pics2"
    // does not pass.
    return !target.isEmpty() && target.startsWith(root.endsWith(u'/') ? root : root + u'/');
}

QStringList imagesIn(const QString &folder, const QString &root)
{
    QStringList images;
    // Hidden entries are not listed, and nothing below this one level is searched.
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : entries) {
        if (isImageName(entry.fileName()) && entry.isFile() && staysInside(entry, root))
            images << entry.filePath();
    }
    std::stable_sort(images.begin(), images.end(), fileNameLess);
    return images;
}

}

const QSet<QString> &FolderImporter::imageExts()
{
    static const QSet<QString> exts{QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"),
                                    QStringLiteral("webp"), QStringLiteral("heic"), QStringLiteral("gif"),
                                    QStringLiteral("bmp"), QStringLiteral("tif"), QStringLiteral("tiff")};
    return exts;
}

QList<FolderImporter::Plan> FolderImporter::plan(const QString &folder)
{
    const QString root = QFileInfo(folder).canonicalFilePath();
    if (root.isEmpty())
        return {};
    // Images directly in the folder win: its subfolders are then not looked at.
    const QStringList own = imagesIn(folder, root);
    // cleanPath drops a trailing slash, without which "Pics/" would give an empty name instead of
    // "Pics".
    if (!own.isEmpty())
        return {Plan{QFileInfo(QDir::cleanPath(folder)).fileName(), own}};

    QFileInfoList subfolders = QDir(folder).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot);
    subfolders.removeIf([&](const QFileInfo &sub) { return !staysInside(sub, root); });
    std::stable_sort(subfolders.begin(), subfolders.end(),
                     [](const QFileInfo &a, const QFileInfo &b) { return Text::plainLess(a.fileName(), b.fileName()); });
    QList<Plan> plans;
    for (const QFileInfo &sub : subfolders) {
        // The chosen folder's root is passed on, not the subfolder's, so a link from one subfolder
        // to an image in its sibling still counts.
        const QStringList images = imagesIn(sub.filePath(), root);
        if (!images.isEmpty())
            plans << Plan{sub.fileName(), images};
    }
    return plans;
}

// Without loose images each folder is planned by itself. One loose image is enough to merge
// everything, the folders' images included, into a single collection.
QList<FolderImporter::Plan> FolderImporter::plan(const QStringList &selection)
{
    QStringList loose;
    QStringList folders;
    for (const QString &entry : selection) {
        // Tested before the extension, so a folder named "trip.png" is still treated as a folder.
        if (QFileInfo(entry).isDir())
            folders << entry;
        else if (isImageName(entry))
            loose << entry;
    }
    if (loose.isEmpty()) {
        QList<Plan> plans;
        for (const QString &folder : folders)
            plans << plan(folder);
        return plans;
    }

    QStringList candidates = loose;
    for (const QString &folder : folders) {
        for (const Plan &p : plan(folder))
            candidates << p.files;
    }
    QStringList files;
    QSet<QString> seen;
    // Needed when both a folder and an image inside it were selected; the first mention is kept.
    for (const QString &file : candidates) {
        if (!seen.contains(standardized(file))) {
            seen.insert(standardized(file));
            files << file;
        }
    }
    std::stable_sort(files.begin(), files.end(), fileNameLess);

    // Files that share one parent folder take its name: "/a/x.png" and "/a/y.png" give "a", while
    // "/a/x.png" and "/b/y.png" give the general name.
    QSet<QString> parents;
    for (const QString &file : files)
        parents.insert(QFileInfo(standardized(file)).path());
    const QString name = parents.size() == 1 ? QFileInfo(*parents.begin()).fileName() : QStringLiteral("My collection");
    return {Plan{name, files}};
}

FolderImporter::Result FolderImporter::importCollection(const Plan &plan, const QString &name, const Progress &progress)
{
    // "u" and the first eight hex digits of a random UUID.
    const QString id = QStringLiteral("u") + QUuid::createUuid().toString(QUuid::WithoutBraces).left(8).toLower();
    const QString folder = m_store.root() + QLatin1Char('/') + id;
    // Both folders must exist before the first image, because writeImage refuses a missing folder.
    QDir().mkpath(folder + QStringLiteral("/full"));
    QDir().mkpath(folder + QStringLiteral("/thumb"));

    CollectionRecord record{id, name, InternetDate::now(), {}};
    QSet<QByteArray> digests;
    Result result;
    const qsizetype n = plan.files.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (progress)
            progress(QStringLiteral("Importing %1: resizing %2/%3\u2026")
                         .arg(name, QString::number(i + 1), QString::number(n)));
        const QString &source = plan.files[i];
        const auto bytes = LocalFile::read(source);
        if (!bytes) {
            ++result.skipped;
            continue;
        }
        // Compares contents, so the same picture under two names is stored once. The digest covers
        // the source bytes, not the resized image.
        const QByteArray digest = QCryptographicHash::hash(*bytes, QCryptographicHash::Sha256).toHex();
        if (digests.contains(digest)) {
            ++result.skipped;
            continue;
        }
        digests.insert(digest);
        const auto resized = ImageResizer::resize(*bytes);
        if (!resized) {
            ++result.skipped;
            continue;
        }
        // Counts stored items, not source files: if the second of three files is skipped, the
        // others become _0001 and _0002. Four digits are a minimum width, not a limit.
        const QString itemId = id + QStringLiteral("_%1").arg(record.items.size() + 1, 4, 10, QLatin1Char('0'));
        const QString fileName = itemId + QLatin1Char('.') + resized->ext;
        if (!m_store.writeImage(id + QStringLiteral("/full"), fileName, resized->full)
            || !m_store.writeImage(id + QStringLiteral("/thumb"), fileName, resized->thumb)) {
            ++result.skipped;
            continue;
        }
        // Reached only once both sizes are written. The item starts without tags, which is how
        // tagPending recognises it as pending.
        record.items << CollectionItem{itemId, fileName, fileName, QFileInfo(source).fileName(), resized->width,
                             resized->height, std::nullopt};
    }

    if (record.items.isEmpty()) {
        QDir(folder).removeRecursively();
        return result;
    }
    if (!m_store.save(record)) {
        // Without its record the collection is invisible: keep no images
        // that nothing lists, and do not tell the user they were added.
        QDir(folder).removeRecursively();
        result.saveError = QStringLiteral("the collection could not be saved");
        return result;
    }
    result.added = static_cast<int>(record.items.size());
    // Must follow the save, since tagPending returns at once when it cannot read the record. A
    // tagging error leaves the imported images in place.
    const CollectionTagger::Run run = m_tagger.tagPending(id, progress);
    result.tagged = run.first;
    result.tagError = run.second;
    return result;
}
