/*
 * Copies the clipboard's items at once, and later writes them back or compares the board with
 * them. capture keeps an entry even for an item without usable data; restore and matches leave
 * such entries of the snapshot out.
 */
#include "Insert/ClipboardSnapshot.h"

#include <QMap>

ClipboardSnapshot ClipboardSnapshot::capture(const Pasteboard &board)
{
    ClipboardSnapshot snapshot;
    // The flag tells this result from an empty clipboard. It has no items, so restoring it would
    // only clear the board.
    if (board.holdsSecret()) {
        snapshot.secret = true;
        return snapshot;
    }
    for (int i = 0; i < board.itemCount(); ++i) {
        PasteboardItem entry;
        for (const QString &type : board.types(i)) {
            if (PasteboardType::isPseudo(type))
                continue;
            const QByteArray data = board.data(i, type);
            if (!data.isEmpty())
                entry.representations.append({type, data});
        }
        snapshot.items.append(entry);
    }
    return snapshot;
}

void ClipboardSnapshot::restore(Pasteboard &board) const
{
    board.clearContents();
    QList<PasteboardItem> made;
    for (const auto &entry : items)
        if (!entry.isEmpty())
            made.append(entry);
    if (!made.isEmpty())
        board.writeObjects(made);
}

namespace {

// Keyed by type, so two items compare equal whatever order their types were offered in.
QMap<QString, QByteArray> asMap(const PasteboardItem &item)
{
    QMap<QString, QByteArray> map;
    for (const auto &rep : item.representations)
        map.insert(rep.first, rep.second);
    return map;
}

}

bool ClipboardSnapshot::matches(const Pasteboard &board) const
{
    const ClipboardSnapshot now = capture(board);
    QList<PasteboardItem> expected;
    for (const auto &entry : items)
        if (!entry.isEmpty())
            expected.append(entry);
    if (now.items.size() != expected.size())
        return false;
    for (qsizetype i = 0; i < expected.size(); ++i)
        if (asMap(now.items[i]) != asMap(expected[i]))
            return false;
    return true;
}
