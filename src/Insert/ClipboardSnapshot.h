#pragma once
#include "Platform/Pasteboard.h"

#include <QList>

// The user's clipboard contents, copied byte for byte so they can be put back
// after a paste. The previous owner may exit the moment we take the
// clipboard, so nothing is read lazily.
struct ClipboardSnapshot
{
    // One entry per item, in order; an entry may be empty.
    QList<PasteboardItem> items;
    // The contents were a password manager's secret, so nothing was kept.
    bool secret = false;

    // Skips the clipboard's pseudo-targets. Contents a password manager marked
    // as secret give an empty snapshot: they are never kept.
    static ClipboardSnapshot capture(const Pasteboard &board);
    // Clears the board and writes the non-empty entries back.
    void restore(Pasteboard &board) const;
    // Whether the board now holds what the snapshot holds (type order inside
    // an item does not matter).
    bool matches(const Pasteboard &board) const;
};
