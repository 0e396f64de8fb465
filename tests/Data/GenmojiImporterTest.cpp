#include "Data/GenmojiImporter.h"
#include "Platform/LocalFile.h"
#include "LibraryFixtures.h"
#include "Heic/Heic.h"
#include "support/Files.h"

#include <QFile>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

QString names(const QList<ImportedItem> &items)
{
    QStringList out;
    for (const ImportedItem &item : items)
        out.append(item.name ? *item.name : QStringLiteral("<none>"));
    return out.join(u'|');
}

std::unique_ptr<QMimeData> mimeWith(const QList<QUrl> &urls, const QString &text,
                                    const QList<std::pair<QString, QByteArray>> &data)
{
    auto mime = std::make_unique<QMimeData>();
    if (!urls.isEmpty()) {
        QByteArray list;
        for (const QUrl &url : urls)
            list += url.toEncoded() + "\r\n";
        mime->setData(QStringLiteral("text/uri-list"), list);
    }
    if (!text.isNull())
        mime->setText(text);
    for (const auto &[format, bytes] : data)
        mime->setData(format, bytes);
    return mime;
}

} // namespace

TEST(GenmojiImporter, ExtractTakesTheFirstSourceThatYields)
{
    QTemporaryDir dir;
    const QByteArray jpeg = encoded(twoColourImage(20, 10), "jpeg");
    const QByteArray png = pngOf(12, 12);
    writeAll(dir.filePath("Cat.JPG"), jpeg);
    writeAll(dir.filePath("my.holiday.png"), png);
    writeAll(dir.filePath("notes.txt"), "just notes");
    writeAll(dir.filePath("noextension"), png);
    const QUrl cat = QUrl::fromLocalFile(dir.filePath("Cat.JPG"));
    const QUrl holiday = QUrl::fromLocalFile(dir.filePath("my.holiday.png"));
    const QUrl notes = QUrl::fromLocalFile(dir.filePath("notes.txt"));
    const QUrl bare = QUrl::fromLocalFile(dir.filePath("noextension"));
    const QUrl missing = QUrl::fromLocalFile(dir.filePath("gone.png"));
    const QUrl remote(QStringLiteral("https://example.com/cat.png"));
    const QByteArray heic = Heic::encode(twoColourImage(16, 16));
    const QByteArray tiff = encoded(twoColourImage(9, 9), "tiff");

    struct Case {
        const char *what;
        std::unique_ptr<QMimeData> mime;
        QString names;            // "|"-joined, "<none>" for an unnamed item
        QList<QByteArray> data;   // the items' bytes, when checked
    };
    Case cases[] = {
        {"a local image file, named without its extension", mimeWith({cat}, {}, {}), "Cat", {jpeg}},
        {"files in order, only the last extension removed", mimeWith({holiday, cat}, {}, {}), "my.holiday|Cat", {png, jpeg}},
        {"non-image, extension-less and missing files are passed over", mimeWith({notes, bare, missing, cat}, {}, {}), "Cat", {jpeg}},
        {"http URLs are ignored", mimeWith({remote}, {}, {}), "", {}},
        {"a file wins over image data", mimeWith({cat}, {}, {{"image/png", png}}), "Cat", {jpeg}},
        {"PNG data alone: one unnamed image", mimeWith({}, {}, {{"image/png", png}}), "<none>", {png}},
        {"PNG before HEIC before TIFF", mimeWith({}, {}, {{"image/tiff", tiff}, {"image/heic", heic}, {"image/png", png}}), "<none>", {png}},
        {"HEIC data", mimeWith({}, {}, {{"image/tiff", tiff}, {"image/heic", heic}}), "<none>", {heic}},
        {"TIFF data", mimeWith({}, {}, {{"image/tiff", tiff}}), "<none>", {tiff}},
        {"emoji text, duplicates dropped", mimeWith({}, QStringLiteral("😀 😀"), {}), "grinning face", {}},
        {"emoji text wins over image data", mimeWith({}, QStringLiteral("👍"), {{"image/png", png}}), "thumbs up sign", {}},
        {"mixed text gives nothing", mimeWith({}, QStringLiteral("hi 😀"), {}), "", {}},
        {"mixed text then image data", mimeWith({}, QStringLiteral("hello"), {{"image/png", png}}), "<none>", {png}},
        {"a text file's URL falls through to the data", mimeWith({notes}, {}, {{"image/tiff", tiff}}), "<none>", {tiff}},
        {"nothing usable", mimeWith({}, {}, {{"text/html", "<b>x</b>"}}), "", {}},
    };
    for (Case &c : cases) {
        const QList<ImportedItem> items = GenmojiImporter::extract(c.mime.get());
        EXPECT_EQ(names(items), c.names) << c.what;
        for (qsizetype i = 0; i < c.data.size() && i < items.size(); ++i) {
            EXPECT_TRUE(items[i].data == c.data[i]) << c.what;
            EXPECT_EQ(items[i].kind, ImportedItem::Kind::image);
        }
    }
    EXPECT_TRUE(GenmojiImporter::extract(nullptr).isEmpty());
}

TEST(GenmojiImporter, NamedFilesAreReadOnlyWhenRegularAndSmallEnough)
{
    QTemporaryDir dir;
    const QString fifo = dir.filePath("pipe.png");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString zero = dir.filePath("zero.png");
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), zero));
    const QString big = dir.filePath("big.png");
    {
        QFile file(big);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(LocalFile::importCap + 1)); // sparse: costs no disk
    }
    const QString folder = dir.filePath("folder.png");
    ASSERT_TRUE(QDir().mkdir(folder));
    const QString good = dir.filePath("good.png");
    writeAll(good, pngOf(4, 4));
    const QString link = dir.filePath("link.png");
    ASSERT_TRUE(QFile::link(good, link));

    auto mime = mimeWith({QUrl::fromLocalFile(fifo), QUrl::fromLocalFile(zero), QUrl::fromLocalFile(big),
                          QUrl::fromLocalFile(folder), QUrl::fromLocalFile(good), QUrl::fromLocalFile(link)},
                         {}, {});
    EXPECT_EQ(names(GenmojiImporter::extract(mime.get())), "good|link");

    // At the cap exactly is still read.
    EXPECT_TRUE(LocalFile::read(good, QFileInfo(good).size()));
    EXPECT_FALSE(LocalFile::read(good, QFileInfo(good).size() - 1));
}

TEST(GenmojiImporter, IsEmoji)
{
    struct Case {
        QString character;
        bool emoji;
    };
    const Case cases[] = {
        {QStringLiteral("😀"), true},                // emoji presentation
        {QStringLiteral("\u2764"), false},           // text heart alone
        {QStringLiteral("\u2764\uFE0F"), true},      // with variation selector 16
        {QStringLiteral("\u2122"), false},           // trade mark sign
        {QStringLiteral("\u2122\uFE0F"), true},
        {QStringLiteral("👍🏽"), true},               // skin-tone modifier
        {QStringLiteral("👨\u200D👩\u200D👧"), true},  // family joined with ZWJ
        {QStringLiteral("🇫🇷"), true},               // flag
        {QStringLiteral("a"), false},
        {QStringLiteral("1"), false},
        {QStringLiteral("#"), false},
        {QStringLiteral("*"), false},
        {QStringLiteral("1\uFE0F\u20E3"), false},    // keycap begins with ASCII
        {QStringLiteral("é"), false},
        {QStringLiteral("日"), false},
        {QString(), false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(GenmojiImporter::isEmoji(c.character), c.emoji) << c.character.toStdString();
}

TEST(GenmojiImporter, EmojiNames)
{
    struct Case {
        QString emoji;
        QString name;
    };
    const Case cases[] = {
        {QStringLiteral("😀"), QStringLiteral("grinning face")},
        {QStringLiteral("\u2764\uFE0F"), QStringLiteral("heavy black heart")},
        {QStringLiteral("👍🏽"), QStringLiteral("thumbs up sign emoji modifier fitzpatrick type-4")},
        {QStringLiteral("👨\u200D👩\u200D👧"), QStringLiteral("man woman girl")},
        {QStringLiteral("🙂"), QStringLiteral("slightly smiling face")},
        {QStringLiteral("👩\u200D💻"), QStringLiteral("woman personal computer")},
        {QStringLiteral("\u200D\uFE0F"), QStringLiteral("\u200D\uFE0F")}, // nothing left: the text itself
    };
    for (const Case &c : cases)
        EXPECT_EQ(GenmojiImporter::name(c.emoji), c.name) << c.emoji.toStdString();
}

TEST(GenmojiImporter, EmojiReadsDistinctEmojiInOrder)
{
    struct Case {
        QString text;
        bool onlyEmoji;
        QString names;
    };
    const Case cases[] = {
        {QStringLiteral("a1😀#👍"), false, QStringLiteral("grinning face|thumbs up sign")},
        {QStringLiteral("a1😀#👍"), true, QString()},
        {QStringLiteral("😀\n\t 😀"), true, QStringLiteral("grinning face")},
        {QStringLiteral("👍 👍🏽"), true, QStringLiteral("thumbs up sign|thumbs up sign emoji modifier fitzpatrick type-4")},
        {QStringLiteral("🙂 a 👩\u200D💻 1 \u2764\uFE0F 🙂"), false,
         QStringLiteral("slightly smiling face|woman personal computer|heavy black heart")},
        {QStringLiteral("12 #* abc"), false, QString()},
        {QStringLiteral("hello 🙂"), true, QString()},
        {QStringLiteral("   "), true, QString()},
    };
    for (const Case &c : cases)
        EXPECT_EQ(names(GenmojiImporter::emoji(c.text, c.onlyEmoji)), c.names) << c.text.toStdString();
}

TEST(GenmojiImporter, RendersAColourEmojiCentredOnTransparency)
{
    const auto png = GenmojiImporter::render(QStringLiteral("😀"), 512);
    ASSERT_TRUE(png);
    const QImage image = QImage::fromData(*png).convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(image.size(), QSize(512, 512));

    int opaque = 0;
    int colourful = 0;
    QRect drawn;
    for (int y = 0; y < 512; y += 8)
        for (int x = 0; x < 512; x += 8) {
            const QColor c = image.pixelColor(x, y);
            if (c.alphaF() <= 0.5)
                continue;
            ++opaque;
            drawn |= QRect(x, y, 1, 1);
            if (c.saturation() > 100)
                ++colourful;
        }
    EXPECT_GE(opaque, 301);  // not blank
    EXPECT_LE(opaque, 3499); // not a filled square
    EXPECT_GT(colourful, opaque / 4) << "drawn in monochrome";
    EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0);
    EXPECT_EQ(image.pixelColor(511, 511).alpha(), 0);
    // Centred: the drawn box's middle lies near the image's.
    EXPECT_NEAR(drawn.center().x(), 256, 40);
    EXPECT_NEAR(drawn.center().y(), 256, 40);

    EXPECT_FALSE(GenmojiImporter::render(QStringLiteral("😀"), 0));
}

TEST(GenmojiImporter, DescribeListsEachFormatWithItsSize)
{
    QMimeData one;
    one.setData(QStringLiteral("image/png"), QByteArray(1234, 'x'));
    EXPECT_EQ(GenmojiImporter::describe(&one), (QStringList{"item 0:", "  image/png  1234 bytes"}));

    QMimeData two;
    two.setData(QStringLiteral("image/png"), QByteArray(10, 'x'));
    two.setData(QStringLiteral("text/uri-list"), QByteArray());
    two.setData(QStringLiteral("TARGETS"), QByteArray(8, 'x'));
    EXPECT_EQ(GenmojiImporter::describe(&two),
              (QStringList{"item 0:", "  image/png  10 bytes", "  text/uri-list  0 bytes"}));

    // Format names come from whichever program owns the clipboard.
    QMimeData odd;
    odd.setData(QStringLiteral("application/x-%2"), QByteArray(3, 'x'));
    EXPECT_EQ(GenmojiImporter::describe(&odd), (QStringList{"item 0:", "  application/x-%2  3 bytes"}));

    QMimeData empty;
    EXPECT_TRUE(GenmojiImporter::describe(&empty).isEmpty());
}
