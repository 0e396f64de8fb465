#pragma once
#include "Data/ImportedItem.h"

#include <QByteArray>
#include <QList>
#include <QMimeData>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// Reads what the user pastes, drops or types into the library window. The
// clipboard and drops are both QMimeData here; adaptive image glyphs do not
// exist on this system, so nothing arrives as a Genmoji from them.
namespace GenmojiImporter {

// What one paste or drop may bring: what lies beyond is left out unread.
struct Limits {
    int count = 20;
    qint64 bytes = 64 * 1024 * 1024;
};

// What a paste or a drop offers, taken without reading any file: the local
// image files it names, else the items of its emoji-only text, else its
// first PNG, HEIC or TIFF data as one unnamed image. leftOut counts what the
// limits kept out.
struct Offer {
    QStringList files;
    QList<ImportedItem> items;
    int leftOut = 0;
    bool isEmpty() const { return files.isEmpty() && items.isEmpty() && leftOut == 0; }
};
Offer offer(const QMimeData *mime, const Limits &limits = {});

// The offer's items, the named files read in order: the first limits.count
// of them, each a regular file under the import size cap, while the bytes
// read stay within limits.bytes. Unreadable files are passed over; files
// beyond the limits are counted in leftOut. Reads files: call it off the
// GUI thread. progress (when set) hears each file's 1-based position first.
struct Reading {
    QList<ImportedItem> items;
    int leftOut = 0;
};
Reading read(const Offer &offer, const Limits &limits = {},
             const std::function<void(int position, int count)> &progress = {});

// read(offer(mime)).items, at once.
QList<ImportedItem> extract(const QMimeData *mime);

// One image per distinct emoji, in order of first appearance, each a 512-px
// PNG named after its characters. White space is passed over; any other
// character gives an empty list when onlyEmoji is set and is passed over
// otherwise.
QList<ImportedItem> emoji(const QString &text, bool onlyEmoji);
// The distinct emoji that emoji() renders, in the same order.
QStringList emojiCharacters(const QString &text, bool onlyEmoji);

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
