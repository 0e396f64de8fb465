/*
 * Checks the order and bytes of a pasteboard item's types, and the change counting and secret
 * detection of an in-memory pasteboard.
 */
#include "Platform/Pasteboard.h"

#include <QMimeData>
#include <QUrl>
#include <gtest/gtest.h>

TEST(Pasteboard, ItemKeepsTypeOrderAndReplacesInPlace)
{
    PasteboardItem item;
    item.set(PasteboardType::png, "p1");
    item.set(PasteboardType::fileURL, PasteboardItem::uriList("file:///tmp/a.png"));
    // Setting a type again replaces its data but keeps its first place, so png still comes before
    // the URL.
    item.set(PasteboardType::png, "p2");
    EXPECT_EQ(item.types(), (QStringList{"image/png", "text/uri-list"}));
    EXPECT_EQ(item.data(PasteboardType::png), "p2");
    EXPECT_EQ(item.data(PasteboardType::fileURL), "file:///tmp/a.png\r\n");

    // A file URL is offered without the text/plain copy setUrls would add.
    const auto mime = item.toMimeData();
    EXPECT_EQ(mime->formats(), (QStringList{"image/png", "text/uri-list"}));
    EXPECT_EQ(mime->urls(), QList<QUrl>{QUrl("file:///tmp/a.png")});
}

TEST(Pasteboard, MemoryPasteboardCountsEveryChangeAndSpotsSecrets)
{
    MemoryPasteboard board;
    EXPECT_EQ(board.changeCount(), 0);
    // Writing no items is reported as false and does not count as a change.
    EXPECT_FALSE(board.writeObjects({}));
    EXPECT_EQ(board.changeCount(), 0);
    PasteboardItem secret;
    secret.set(PasteboardType::text, "hunter2");
    // The hint beside the text is what marks the content as secret.
    secret.set(PasteboardType::passwordHint, "secret");
    EXPECT_TRUE(board.writeObjects({secret}));
    EXPECT_EQ(board.changeCount(), 1);
    EXPECT_TRUE(board.holdsSecret());
    // Clearing is a change too, so the count goes from 1 to 2.
    board.clearContents();
    EXPECT_EQ(board.changeCount(), 2);
    EXPECT_EQ(board.itemCount(), 0);
    EXPECT_FALSE(board.holdsSecret());
}
