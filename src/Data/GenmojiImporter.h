#pragma once
#include "Data/ImportedItem.h"

#include <QByteArray>
#include <QList>
#include <QMimeData>
#include <QString>
#include <QStringList>

#include <optional>

// Reads what the user pastes, drops or types into the library window. The
// clipboard and drops are both QMimeData here; adaptive image glyphs do not
// exist on this system, so nothing arrives as a Genmoji from them.
namespace GenmojiImporter {

// The first source that yields anything: local image files among the URLs
// (each under the import size cap), then emoji-only plain text, then the
// first of PNG, HEIC and TIFF data as one unnamed image.
QList<ImportedItem> extract(const QMimeData *mime);

// One image per distinct emoji, in order of first appearance, each a 512-px
// PNG named after its characters. White space is passed over; any other
// character gives an empty list when onlyEmoji is set and is passed over
// otherwise.
QList<ImportedItem> emoji(const QString &text, bool onlyEmoji);

// One user-perceived character: its first scalar is not ASCII and is shown
// as emoji by default, or is an emoji that carries U+FE0F or more scalars.
bool isEmoji(QStringView character);

// The lower-cased Unicode names of the scalars, joined with spaces, leaving
// out U+200D and U+FE0F; the emoji itself when no name remains.
QString name(QStringView emoji);

// PNG of side x side pixels, the emoji centred on transparency in the colour
// emoji font; none when it cannot be drawn or encoded.
std::optional<QByteArray> render(const QString &emoji, int side);

// The pasteboard diagnostic: "item 0:", then each format with its size.
QStringList describe(const QMimeData *mime);

}
