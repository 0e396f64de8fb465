#pragma once
#include <QFont>
#include <QList>
#include <QString>
#include <QTextLayout>

// Emoji inside ordinary text. Qt takes some of them from the text font in
// monochrome and finds no font at all for others, so each emoji is set in the
// colour emoji font explicitly.
namespace EmojiText {

// One format per emoji of the text: the colour emoji font at the base font's
// size. Nothing without the font.
QList<QTextLayout::FormatRange> formats(const QString &text, const QFont &base);

}
