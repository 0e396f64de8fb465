#include "Insert/MemeStoreAdapter.h"

#include "Search/Meme.h"
#include "Store/LocalFiles.h"
#include "Store/MemeStore.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "support/Spin.h"

// The adapter hands the real store's answers through: a local record's own
// file, its PNG as it is and a TIFF made from it.
TEST(MemeStoreAdapter, GivesTheStoresFilesAndBytes)
{
    QTemporaryDir dir;
    LocalFiles::allowFolder(dir.path());
    QImage image(8, 6, QImage::Format_ARGB32);
    image.fill(qRgb(1, 2, 3));
    const QString path = dir.filePath("own.png");
    ASSERT_TRUE(image.save(path, "PNG"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray png = f.readAll();

    MemeStore store(dir.filePath("cache"));
    MemeStoreAdapter adapter(store);
    Meme meme;
    meme.id = "own";
    meme.full = QUrl::fromLocalFile(path).toString();
    meme.thumb = meme.full;
    ASSERT_EQ(adapter.cachedFullURL(meme), QUrl::fromLocalFile(path));
    EXPECT_EQ(adapter.pngData(meme), png);
    std::optional<QUrl> given;
    adapter.ensureFull(meme, [&](std::optional<QUrl> url) { given = url; });
    EXPECT_EQ(given, QUrl::fromLocalFile(path));
    // The picker's face of the same seam.
    PickerStore &picker = adapter;
    std::optional<QImage> thumb;
    picker.thumbnail(meme, [&](std::optional<QImage> image) { thumb = image; });
    ASSERT_TRUE(spinUntil([&] { return thumb.has_value(); }));
    EXPECT_FALSE(thumb->isNull());

    const auto tiff = adapter.tiffData(QUrl::fromLocalFile(path));
    ASSERT_TRUE(tiff);
    QBuffer buffer(const_cast<QByteArray *>(&*tiff));
    QImageReader reader(&buffer);
    EXPECT_EQ(reader.format(), "tiff");
    EXPECT_EQ(reader.read().size(), image.size());
    EXPECT_EQ(adapter.pngData(QUrl("https://example.com/a.png")), std::nullopt);

    // Not one of the library's ids, or an item that does not exist.
    EXPECT_EQ(adapter.mineItem(meme, false), std::nullopt);
    meme.id = "g_0123456789ab";
    EXPECT_EQ(adapter.mineItem(meme, true), std::nullopt);
}
