/*
 * Walks the text one grapheme at a time and marks the emoji to be set in the colour emoji font.
 */
#include "Insert/EmojiText.h"

#include "Data/GenmojiImporter.h"
#include "Platform/EmojiFont.h"
#include "Platform/Text.h"

QList<QTextLayout::FormatRange> EmojiText::formats(const QString &text, const QFont &base)
{
    QList<QTextLayout::FormatRange> ranges;
    if (EmojiFont::family().isEmpty())
        return ranges;
    QFont emoji(EmojiFont::family());
    // A QFont is sized in pixels or in points, and pixelSize() is -1 when points were used.
    if (base.pixelSize() > 0)
        emoji.setPixelSize(base.pixelSize());
    else
        emoji.setPointSizeF(base.pointSizeF());
    QTextCharFormat format;
    format.setFont(emoji, QTextCharFormat::FontPropertiesAll);
    const QList<qsizetype> bounds = Text::graphemeBoundaries(text);
    // Each pair of neighbouring bounds encloses one grapheme. Bounds 0, 1, 3, 5 for a letter and
    // two emoji give a range at 1 of length 2, then extended to 4.
    for (qsizetype i = 0; i + 1 < bounds.size(); ++i) {
        const qsizetype start = bounds[i], length = bounds[i + 1] - bounds[i];
        if (!GenmojiImporter::isEmoji(QStringView(text).mid(start, length)))
            continue;
        // Neighbouring emoji make one run.
        if (!ranges.isEmpty() && ranges.last().start + ranges.last().length == start)
            ranges.last().length += length;
        else
            ranges.append({int(start), int(length), format});
    }
    return ranges;
}
