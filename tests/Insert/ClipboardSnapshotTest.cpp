/*
 * Checks saving the clipboard and putting it back, using an in-memory pasteboard. capture() copies
 * the items, restore() replaces what the board holds, and matches() tells whether the board still
 * has the saved contents.
 */
#include "Insert/ClipboardSnapshot.h"

#include "Fakes.h"

#include <gtest/gtest.h>

TEST(ClipboardSnapshot, RoundTripsItemsAndSkipsPseudoTargets)
{
    MemoryPasteboard board;
    board.writeObjects({itemOf({{"text/plain", "hello"}, {"TARGETS", "x"}, {"text/html", "<b>hello</b>"}}),
                        itemOf({{"application/x-qt-image", "img"}, {"TIMESTAMP", "1"}}),
                        itemOf({{"image/png", "PNG"}})});
    const ClipboardSnapshot snapshot = ClipboardSnapshot::capture(board);
    ASSERT_EQ(snapshot.items.size(), 3);
    // TARGETS is dropped and the remaining types keep their order.
    EXPECT_EQ(snapshot.items[0].types(), (QStringList{"text/plain", "text/html"}));
    EXPECT_TRUE(snapshot.items[1].isEmpty()); // only pseudo-targets: kept as an empty entry

    board.clearContents();
    board.writeObjects({itemOf({{"image/png", "meme"}})});
    EXPECT_FALSE(snapshot.matches(board));
    snapshot.restore(board);
    ASSERT_EQ(board.itemCount(), 2); // the empty entry makes no item
    // The snapshot has three entries and the board two, so matches() must pass over the empty one.
    EXPECT_TRUE(snapshot.matches(board));

    // Type order inside an item does not matter; bytes do.
    ClipboardSnapshot reordered{{itemOf({{"text/html", "<b>hello</b>"}, {"text/plain", "hello"}}),
                                 itemOf({{"image/png", "PNG"}})}};
    EXPECT_TRUE(reordered.matches(board));
    ClipboardSnapshot other{{itemOf({{"text/plain", "hello"}, {"text/html", "<b>bye</b>"}}),
                             itemOf({{"image/png", "PNG"}})}};
    EXPECT_FALSE(other.matches(board));
}

TEST(ClipboardSnapshot, EmptyAndSecretContentsRestoreToEmpty)
{
    MemoryPasteboard board;
    const ClipboardSnapshot empty = ClipboardSnapshot::capture(board);
    EXPECT_TRUE(empty.items.isEmpty());

    // The password manager's hint excludes the whole contents from the snapshot, not just the
    // item's hint type, so the text is never held.
    board.writeObjects({itemOf({{"text/plain", "hunter2"}, {"x-kde-passwordManagerHint", "secret"}})});
    const ClipboardSnapshot secret = ClipboardSnapshot::capture(board);
    EXPECT_TRUE(secret.items.isEmpty());
    // Restoring an empty snapshot still clears the board, which removes the text that was on it.
    secret.restore(board);
    EXPECT_EQ(board.itemCount(), 0);
    EXPECT_TRUE(secret.matches(board));
}
