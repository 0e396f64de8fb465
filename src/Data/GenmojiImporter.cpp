/*
 * Turns clipboard or drop data and typed text into images for the library, in two stages. The
 * first stage, offer, picks one source in a fixed order of preference and opens no named file; the
 * second, read, loads those files under a count and a byte budget. Both add to the same leftOut
 * figure, so the caller can report what the limits kept out. Emoji text takes its own path: it is
 * split into distinct characters, and each is drawn to a PNG and named from its Unicode names.
 */
#include "Data/GenmojiImporter.h"

#include "Platform/EmojiFont.h"
#include "Platform/LocalFile.h"
#include "Data/MineLibrary.h"
#include "Platform/Pasteboard.h"
#include "Platform/Text.h"

#include <QFileInfo>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QImage>
#include <QMimeDatabase>
#include <QPainter>
#include <QSet>
#include <QUrl>

#include <unicode/uchar.h>

#include <algorithm>

namespace {

// The default type is what the database answers for an unknown extension, so it counts as no
// match. Ancestors are searched too, for formats registered under another prefix but derived from
// an image type.
bool isImageType(const QMimeType &type)
{
    if (!type.isValid() || type.isDefault())
        return false;
    if (type.name().startsWith(QLatin1String("image/")))
        return true;
    const QStringList ancestors = type.allAncestors();
    return std::any_of(ancestors.begin(), ancestors.end(),
                       [](const QString &a) { return a.startsWith(QLatin1String("image/")); });
}

// The local files among the URLs whose extension names an image type.
QStringList imageFiles(const QMimeData *mime)
{
    QStringList files;
    if (!mime->hasUrls())
        return files;
    const QMimeDatabase db;
    for (const QUrl &url : mime->urls()) {
        if (!url.isLocalFile())
            continue;
        const QString path = url.toLocalFile();
        const QString ext = QFileInfo(path).suffix().toLower();
        // Only the extension is looked up, under a made-up name: "Photo.PNG" is asked about as
        // "x.png". The file itself is not opened, so its contents may still be something else.
        if (!ext.isEmpty() && isImageType(db.mimeTypeForFile(QStringLiteral("x.") + ext, QMimeDatabase::MatchExtension)))
            files.append(path);
    }
    return files;
}

// Takes the first format in the list that has data; one that is announced but delivers no bytes
// falls through to the next.
std::optional<QByteArray> imageData(const QMimeData *mime)
{
    // "image/heif" is the same HEIC data under its other registered name.
    for (const QString &format :
         {PasteboardType::png, QStringLiteral("image/heic"), QStringLiteral("image/heif"), PasteboardType::tiff}) {
        if (!mime->hasFormat(format))
            continue;
        const QByteArray bytes = mime->data(format);
        if (!bytes.isEmpty())
            return bytes;
    }
    return std::nullopt;
}

// One 512-px image per character, named after it; one that cannot be drawn
// is passed over.
QList<ImportedItem> rendered(const QStringList &characters)
{
    QList<ImportedItem> items;
    for (const QString &character : characters) {
        if (const auto png = GenmojiImporter::render(character, 512))
            items.append(ImportedItem::image(*png, GenmojiImporter::name(character)));
    }
    return items;
}

} // namespace

namespace GenmojiImporter {

Offer offer(const QMimeData *mime, const Limits &limits)
{
    Offer offer;
    if (!mime)
        return offer;
    // Files come first and end the search, even if text or image data is present as well.
    offer.files = imageFiles(mime);
    if (!offer.files.isEmpty())
        return offer;
    if (mime->hasText()) {
        // Rendering is the cost here: only what the limits let in is drawn.
        const QStringList characters = emojiCharacters(mime->text(), true);
        // With 25 distinct emoji and a count of 20, 20 are drawn and leftOut becomes 5. Repeats
        // were removed before and do not count.
        offer.items = rendered(characters.first(qMin<qsizetype>(characters.size(), limits.count)));
        // If not one character could be drawn, the image data below still gets its chance.
        if (!offer.items.isEmpty()) {
            offer.leftOut = int(qMax<qsizetype>(characters.size() - limits.count, 0));
            return offer;
        }
    }
    if (const auto bytes = imageData(mime)) {
        if (bytes->size() <= limits.bytes)
            offer.items.append(ImportedItem::image(*bytes, std::nullopt));
        else
            ++offer.leftOut;
    }
    return offer;
}

Reading read(const Offer &offer, const Limits &limits, const std::function<void(int, int)> &progress)
{
    Reading reading{offer.items, offer.leftOut};
    const int count = int(qMin<qsizetype>(offer.files.size(), limits.count));
    reading.leftOut += int(offer.files.size()) - count;
    // Covers the named files only; items already in the offer do not draw on it.
    qint64 budget = limits.bytes;
    for (int i = 0; i < count; ++i) {
        if (progress)
            progress(i + 1, count);
        const QString &path = offer.files[i];
        const QFileInfo info(path);
        // A file too large for what remains is left out, but later, smaller ones are still tried.
        // With 64 MiB and files of 40, 30 and 20 MiB, the first leaves 24, the second is left out
        // and the third fits.
        if (info.size() > budget) {
            ++reading.leftOut;
            continue;
        }
        // The remaining budget is passed on as well, as the size checked above may have changed by
        // the time of the read.
        const auto bytes = LocalFile::read(path, qMin(budget, LocalFile::importCap));
        // An unreadable file uses no budget and is not added to leftOut.
        if (!bytes)
            continue;
        budget -= bytes->size();
        reading.items.append(ImportedItem::image(*bytes, info.completeBaseName()));
    }
    return reading;
}

QList<ImportedItem> extract(const QMimeData *mime)
{
    // Uses the default limits, reports no progress and drops the leftOut count.
    return read(offer(mime)).items;
}

QList<ImportedItem> emoji(const QString &text, bool onlyEmoji)
{
    return rendered(emojiCharacters(text, onlyEmoji));
}

QStringList emojiCharacters(const QString &text, bool onlyEmoji)
{
    QStringList characters;
    QSet<QString> seen;
    // Adjacent offsets enclose one character, so n characters need n + 1 bounds and an empty text
    // runs no loop.
    const QList<qsizetype> bounds = Text::graphemeBoundaries(text);
    for (qsizetype i = 0; i + 1 < bounds.size(); ++i) {
        const QString character = text.mid(bounds[i], bounds[i + 1] - bounds[i]);
        if (character.isEmpty() || QChar::isSpace(character.toUcs4().value(0)))
            continue;
        if (!isEmoji(character)) {
            // Discards what was already collected: one letter makes the text ordinary text, not a
            // set of emoji.
            if (onlyEmoji)
                return {};
            continue;
        }
        if (seen.contains(character))
            continue;
        seen.insert(character);
        characters.append(character);
    }
    return characters;
}

bool isEmoji(QStringView character)
{
    const QList<uint> scalars = character.toUcs4();
    // Digits, "#" and "*" have the Unicode emoji property too; this test keeps plain numbers from
    // being taken for emoji.
    if (scalars.isEmpty() || scalars.first() < 0x80)
        return false;
    const UChar32 first = UChar32(scalars.first());
    if (u_hasBinaryProperty(first, UCHAR_EMOJI_PRESENTATION))
        return true;
    // For characters shown as text by default: U+2764 alone is refused, U+2764 followed by U+FE0F
    // is accepted.
    return u_hasBinaryProperty(first, UCHAR_EMOJI) && (scalars.size() > 1 || scalars.contains(0xFE0Fu));
}

QString name(QStringView emoji)
{
    QStringList names;
    for (uint scalar : emoji.toUcs4()) {
        if (scalar == 0x200D || scalar == 0xFE0F)
            continue;
        char buffer[256];
        // Reset for each scalar, because ICU calls do nothing when handed a status that already
        // holds an error.
        UErrorCode status = U_ZERO_ERROR;
        const int32_t length = u_charName(UChar32(scalar), U_UNICODE_CHAR_NAME, buffer, sizeof buffer, &status);
        // A scalar without a name is passed over. U+1F44D with U+1F3FD gives "thumbs up sign emoji
        // modifier fitzpatrick type-4".
        if (U_SUCCESS(status) && length > 0)
            names.append(QString::fromLatin1(buffer, length).toLower());
    }
    const QString joined = names.join(u' ');
    return joined.isEmpty() ? emoji.toString() : joined;
}

std::optional<QByteArray> render(const QString &emoji, int side)
{
    if (side <= 0)
        return std::nullopt;
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return std::nullopt;
    // A new QImage holds uninitialised pixels, which would show around the emoji.
    image.fill(Qt::transparent);

    // A lone emoji gets the colour font by name: the default fallback draws
    // some emoji in monochrome from a text font.
    const QString family = EmojiFont::family();
    QFont font = family.isEmpty() ? QFontDatabase::systemFont(QFontDatabase::GeneralFont) : QFont(family);
    // Leaves a margin around the glyph: a side of 512 gives 399 px. The minimum of 1 matters for
    // tiny sides, as a pixel size of 0 is invalid.
    font.setPixelSize(qMax(1, qRound(0.78 * side)));
    const QFontMetricsF metrics(font);
    const qreal w = metrics.horizontalAdvance(emoji);
    const qreal h = metrics.height();

    QPainter painter(&image);
    if (!painter.isActive())
        return std::nullopt;
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(font);
    // drawText takes the baseline, not the top edge, hence the ascent. With side 512, height 472
    // and ascent 370, the top lies at 20 and the baseline at 390.
    painter.drawText(QPointF((side - w) / 2, (side - h) / 2 + metrics.ascent()), emoji);
    // Ends painting before the image is read for encoding.
    painter.end();
    return MineLibrary::png(image);
}

QStringList describe(const QMimeData *mime)
{
    QStringList lines;
    if (!mime)
        return lines;
    QStringList formats = mime->formats();
    // Pseudo formats are removed before the empty check, so data holding nothing else gives no
    // lines, not even the heading.
    formats.removeIf(PasteboardType::isPseudo);
    if (formats.isEmpty())
        return lines;
    lines.append(QStringLiteral("item 0:"));
    for (const QString &format : formats)
        lines.append(QStringLiteral("  %1  %2 bytes").arg(format, QString::number(mime->data(format).size())));
    return lines;
}

}
