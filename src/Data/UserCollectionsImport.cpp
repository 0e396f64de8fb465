/*
 * Turns files and folders the user picked into a stored collection. The plan overloads decide
 * which files form which collection and what it is called; importCollection then reads each file,
 * drops repeats, has resize make a full image and a thumbnail, and writes both under a new id. The
 * record is saved once all images are written, and tagging starts only after that. A file that
 * cannot be used is counted as skipped and does not stop the import.
 */
#include "Data/UserCollections.h"

#include "Data/InternetDate.h"
#include "Platform/AtomicFile.h"
#include "Platform/LocalFile.h"
#include "Platform/Heic.h"
#include "Platform/Images.h"

#include <QBuffer>
#include <QCollator>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QUuid>

#include <algorithm>
#include <cmath>

namespace {

// Limits in pixels: kMinSide applies to the shorter side of the source, the other three to the
// longer side of what is written.
constexpr int kMinSide = 32;
constexpr int kMaxSideAlpha = 512;
constexpr int kMaxSideOpaque = 640;
constexpr int kThumbSide = 256;
constexpr int kJpegQuality = 85;

// The file browser's order: case ignored, digit runs by value. An explicit
// locale, because the C locale turns numeric collation off.
bool fileNameLess(const QString &a, const QString &b)
{
    // Built once, on first use. "img2" sorts before "img10", and files of the same name in
    // different folders compare equal, so the stable sorts keep their incoming order.
    static const QCollator collator = [] {
        QCollator c{QLocale(QLocale::English, QLocale::UnitedStates)};
        c.setNumericMode(true);
        c.setCaseSensitivity(Qt::CaseInsensitive);
        return c;
    }();
    return collator.compare(QFileInfo(a).fileName(), QFileInfo(b).fileName()) < 0;
}

// Plain text order of canonically equivalent forms.
bool plainLess(const QString &a, const QString &b)
{
    // Compares decomposed code points, so composed and decomposed spellings of a name are equal.
    // Unlike fileNameLess it is case-sensitive and puts "10" before "2".
    return a.normalized(QString::NormalizationForm_D).toUcs4() < b.normalized(QString::NormalizationForm_D).toUcs4();
}

QString standardized(const QString &path)
{
    // Works on the path's text alone: "." and ".." are removed but links are not resolved, so a
    // link and its target count as two files.
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

bool isImageName(const QString &path)
{
    // Goes by the part after the last dot, whatever its case; the content is examined only in
    // resize.
    return UserCollections::imageExts().contains(QFileInfo(path).suffix().toLower());
}

QStringList imagesIn(const QString &folder)
{
    // Looks at the folder's direct entries, not below them.
    QStringList images;
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : entries) {
        if (isImageName(entry.fileName()))
            images << entry.filePath();
    }
    std::stable_sort(images.begin(), images.end(), fileNameLess);
    return images;
}


// Whether the file's pixels carry alpha, when the reader can tell before
// decoding. A palette (a PNG with a transparent entry, a GIF) or an unknown
// format tells only once decoded; such files are decoded whole anyway.
std::optional<bool> alphaOfFormat(QImage::Format format)
{
    switch (format) {
    case QImage::Format_Invalid:
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB:
    case QImage::Format_Indexed8:
        return std::nullopt;
    default:
        return QImage::toPixelFormat(format).alphaUsage() == QPixelFormat::UsesAlpha;
    }
}

}

const QSet<QString> &UserCollections::imageExts()
{
    static const QSet<QString> exts{QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"),
                                    QStringLiteral("webp"), QStringLiteral("heic"), QStringLiteral("gif"),
                                    QStringLiteral("bmp"), QStringLiteral("tif"), QStringLiteral("tiff")};
    return exts;
}

QList<UserCollections::Plan> UserCollections::plan(const QString &folder)
{
    const QStringList own = imagesIn(folder);
    // A folder with images of its own becomes one collection, and its subfolders are ignored.
    // cleanPath drops a trailing slash, which would otherwise leave the name empty: "/a/Cats/"
    // gives "Cats".
    if (!own.isEmpty())
        return {Plan{QFileInfo(QDir::cleanPath(folder)).fileName(), own}};

    QFileInfoList subfolders = QDir(folder).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot);
    std::stable_sort(subfolders.begin(), subfolders.end(),
                     [](const QFileInfo &a, const QFileInfo &b) { return plainLess(a.fileName(), b.fileName()); });
    // One collection per direct subfolder holding images; deeper levels are not searched.
    QList<Plan> plans;
    for (const QFileInfo &sub : subfolders) {
        const QStringList images = imagesIn(sub.filePath());
        if (!images.isEmpty())
            plans << Plan{sub.fileName(), images};
    }
    return plans;
}

QList<UserCollections::Plan> UserCollections::plan(const QStringList &selection)
{
    QStringList loose;
    QStringList folders;
    for (const QString &entry : selection) {
        if (QFileInfo(entry).isDir())
            folders << entry;
        else if (isImageName(entry))
            loose << entry;
    }
    // Folders alone keep their separate plans. A single loose image changes the result: everything
    // selected is merged into one collection.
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
    for (const QString &file : candidates) {
        // Compares the standardized path but keeps the path as given. Loose files come first in
        // candidates, so their spelling wins over the one found through a folder.
        if (!seen.contains(standardized(file))) {
            seen.insert(standardized(file));
            files << file;
        }
    }
    std::stable_sort(files.begin(), files.end(), fileNameLess);

    QSet<QString> parents;
    for (const QString &file : files)
        parents.insert(QFileInfo(standardized(file)).path());
    // Files "/p/Cats/a.png" and "/p/Cats/b.png" share one parent and give "Cats"; with two or more
    // parents the fixed name is used.
    const QString name = parents.size() == 1 ? QFileInfo(*parents.begin()).fileName() : QStringLiteral("My collection");
    return {Plan{name, files}};
}

// Decodes the bytes upright with the longer side at most max, never enlarging. None when the size
// cannot be read before decoding, max is below 1 or the decoding fails.
std::optional<QImage> UserCollections::downscaled(const QByteArray &data, int max)
{
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QSize raw = reader.size();
    if (!raw.isValid() || max < 1)
        return std::nullopt;
    // The scaled size is in the file's own orientation; the turn comes after.
    if (std::max(raw.width(), raw.height()) > max)
        reader.setScaledSize(Images::fittedSize(raw, max));
    QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    return image;
}

std::optional<QByteArray> UserCollections::encode(const QImage &image, bool png)
{
    // JPEG is flattened onto white: transparent areas arrive white, not black.
    QByteArray bytes = Images::encode(image, png ? Images::Format::png : Images::Format::jpeg, kJpegQuality);
    if (bytes.isEmpty())
        return std::nullopt;
    return bytes;
}

// Picks the limit and the output format by alpha: PNG up to 512 with it, JPEG up to 640 without.
// None for undecodable data, more than one frame, or a shorter side under 32.
std::optional<UserCollections::Resized> UserCollections::resize(const QByteArray &data)
{
    bool alpha = false;
    std::optional<QImage> resized;
    if (Heic::recognises(data)) {
        // Qt reads no HEIC; libheif decodes it whole, upright.
        if (Heic::frameSizes(data).size() != 1)
            return std::nullopt;
        const QImage image = Heic::decode(data, 0);
        if (image.isNull() || std::min(image.width(), image.height()) < kMinSide)
            return std::nullopt;
        // Decoded pixels always carry alpha here; the file's flag decides.
        alpha = Heic::hasAlpha(data, 0);
        resized = Images::thumbnail(image, alpha ? kMaxSideAlpha : kMaxSideOpaque);
    } else {
        QBuffer buffer;
        buffer.setData(data);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        // Refuses animations and multi-page files. A count of 0 is let through, since Qt returns
        // it for formats that do not report one.
        if (!reader.canRead() || reader.imageCount() > 1)
            return std::nullopt;
        const QSize size = reader.size();
        if (!size.isValid() || std::min(size.width(), size.height()) < kMinSide)
            return std::nullopt;
        const int longer = std::max(size.width(), size.height());
        if (const auto known = alphaOfFormat(reader.imageFormat())) {
            alpha = *known;
            // The format settles alpha before decoding, so the picture is decoded once, at its
            // final size: an opaque 3000x2000 photo gets the limit 640, a 400x300 one stays at
            // 400.
            resized = downscaled(data, std::min(alpha ? kMaxSideAlpha : kMaxSideOpaque, longer));
        } else if (const auto whole = downscaled(data, longer)) {
            // The first decoding was at full size because the limit depends on alpha, which is
            // known only now.
            alpha = whole->hasAlphaChannel();
            resized = Images::thumbnail(*whole, alpha ? kMaxSideAlpha : kMaxSideOpaque);
        }
    }
    if (!resized || resized->isNull())
        return std::nullopt;
    const auto full = encode(*resized, alpha);
    if (!full)
        return std::nullopt;
    // Made from the encoded full image, so orientation and white background are already settled. A
    // 512x300 image gets the limit 256; one of 100x80 keeps its size.
    const auto small = downscaled(*full, std::min(kThumbSide, std::max(resized->width(), resized->height())));
    if (!small)
        return std::nullopt;
    const auto thumb = encode(*small, alpha);
    if (!thumb)
        return std::nullopt;
    return Resized{*full, *thumb, alpha ? QStringLiteral("png") : QStringLiteral("jpg"), resized->width(),
                   resized->height()};
}

std::optional<UserCollections::Resized> UserCollections::resize(const QString &file)
{
    const auto bytes = LocalFile::read(file);
    if (!bytes)
        return std::nullopt;
    return resize(*bytes);
}

bool UserCollections::writeImage(const QString &subfolder, const QString &name, const QByteArray &bytes) const
{
    // The folder check comes first, so nothing is written when it fails.
    return LocalFile::isFolderInside(m_root, subfolder)
        && AtomicFile::write(m_root + QLatin1Char('/') + subfolder + QLatin1Char('/') + name, bytes);
}

UserCollections::Result UserCollections::importCollection(const Plan &plan, const QString &name,
                                                          const Progress &progress)
{
    // "u" and the first eight hex digits of a random UUID.
    const QString id = QStringLiteral("u") + QUuid::createUuid().toString(QUuid::WithoutBraces).left(8).toLower();
    const QString folder = m_root + QLatin1Char('/') + id;
    // writeImage checks the folder before writing, so both have to exist before the loop.
    QDir().mkpath(folder + QStringLiteral("/full"));
    QDir().mkpath(folder + QStringLiteral("/thumb"));

    Stored record{id, name, InternetDate::now(), {}};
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
        // Taken from the source bytes before resizing, so an identical copy under another name is
        // skipped without being decoded. The digest is remembered even if the first copy then
        // fails, and its repeats are skipped too.
        const QByteArray digest = QCryptographicHash::hash(*bytes, QCryptographicHash::Sha256).toHex();
        if (digests.contains(digest)) {
            ++result.skipped;
            continue;
        }
        digests.insert(digest);
        const auto resized = resize(*bytes);
        if (!resized) {
            ++result.skipped;
            continue;
        }
        // Numbered by the items accepted so far, not by position in the plan, so skipped files
        // leave no gaps: the first one ends in "_0001".
        const QString itemId = id + QStringLiteral("_%1").arg(record.items.size() + 1, 4, 10, QLatin1Char('0'));
        const QString fileName = itemId + QLatin1Char('.') + resized->ext;
        if (!writeImage(id + QStringLiteral("/full"), fileName, resized->full)
            || !writeImage(id + QStringLiteral("/thumb"), fileName, resized->thumb)) {
            ++result.skipped;
            continue;
        }
        record.items << Item{itemId, fileName, fileName, QFileInfo(source).fileName(), resized->width,
                             resized->height, std::nullopt};
    }

    // Nothing usable: the empty folders go away, and the result carries the skipped count without
    // a save error.
    if (record.items.isEmpty()) {
        QDir(folder).removeRecursively();
        return result;
    }
    if (!save(record)) {
        // Without its record the collection is invisible: keep no images
        // that nothing lists, and do not tell the user they were added.
        QDir(folder).removeRecursively();
        result.saveError = QStringLiteral("the collection could not be saved");
        return result;
    }
    // Set only once the record is saved; from here added and skipped together make up the number
    // of planned files.
    result.added = static_cast<int>(record.items.size());
    // Needs the saved record, as it is given only the id. A tagging error is reported beside the
    // added count and does not undo the import.
    const TagRun run = tagPending(id, progress);
    result.tagged = run.first;
    result.tagError = run.second;
    return result;
}
