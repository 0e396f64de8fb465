/*
 * Checks the way from a user's selection to a stored collection, in stages tested apart.
 * UserCollections::plan turns files or folders into named file lists, going by name and place;
 * ImageResizer::resize turns one file into a full picture and a thumbnail; importCollection runs a
 * plan through resizing, storing and tagging and reports counts. The fixture gives each test its
 * own source and store directories and points the tagging address at a closed port, so imports
 * here end untagged. Most sources are generated, so expected sizes, order and transparency follow
 * from what was written.
 */
#include "Data/UserCollections.h"

#include "Data/CollectionRecord.h"
#include "Data/ImageResizer.h"

#include "Platform/Environment.h"
#include "Heic/Heic.h"
#include "support/ClosedPort.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

QStringList names(const QStringList &paths)
{
    QStringList out;
    for (const QString &p : paths)
        out << QFileInfo(p).fileName();
    return out;
}

// GoogleTest builds a new fixture object for each test, so both directories start empty. Sources
// go into files and collections into storeDir; keeping them apart lets a test demand that the
// store is completely empty.
class FolderImport : public ::testing::Test
{
protected:
    // An import ends with tagging: no server answers it, whatever listens on
    // the default address (a development server, say).
    void SetUp() override { Environment::setForTesting(QHash<QString, QString>{{"MEME_API", closedPortUrl()}}); }
    void TearDown() override { Environment::setForTesting(std::nullopt); }

    QTemporaryDir files;
    QTemporaryDir storeDir;

    // The default content is not an image, which is enough where a plan goes by names. f closes on
    // leaving the function, so the bytes are written before the caller uses the path.
    QString touch(const QString &relative, const QByteArray &content = "x")
    {
        const QString path = files.filePath(relative);
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(content);
        return path;
    }

    // With alpha set, just the top left pixel is transparent, and the tests look there. A null
    // format makes QImage::save choose by the file suffix. The check is EXPECT because ASSERT
    // returns no value and would not compile in a function returning QString.
    QString image(const QString &relative, int w, int h, bool alpha, const char *format = nullptr,
                  QColor colour = Qt::blue)
    {
        QImage img(w, h, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
        img.fill(colour);
        if (alpha)
            img.setPixelColor(0, 0, Qt::transparent);
        const QString path = files.filePath(relative);
        QDir().mkpath(QFileInfo(path).path());
        EXPECT_TRUE(img.save(path, format));
        return path;
    }
};

// QImageReader::size gives the stored dimensions without applying an orientation tag, so a picture
// that is merely marked as turned still reports its unturned size.
QSize sizeOf(const QByteArray &bytes, QByteArray *format = nullptr)
{
    QBuffer b;
    b.setData(bytes);
    b.open(QIODevice::ReadOnly);
    QImageReader r(&b);
    if (format)
        *format = r.format();
    return r.size();
}

// A JPEG whose EXIF orientation says "turn 90 degrees clockwise" (6).
QByteArray rotatedJpeg(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::green);
    QByteArray jpeg;
    QBuffer b(&jpeg);
    b.open(QIODevice::WriteOnly);
    img.save(&b, "jpeg");
    // APP1 Exif, big-endian TIFF with one IFD entry: Orientation = 6.
    const QByteArray tiff = QByteArray::fromHex("4d4d002a00000008" "0001" "011200030000000100060000" "00000000");
    QByteArray app1 = QByteArray("Exif\0\0", 6) + tiff;
    QByteArray segment = QByteArray::fromHex("ffe1");
    // A JPEG segment length counts its own two bytes but not the marker: 6 bytes of header and 26
    // of TIFF make 32, so len is 34, written as 00 22 with the high byte first.
    const int len = app1.size() + 2;
    segment.append(char(len >> 8)).append(char(len & 0xff)).append(app1);
    return jpeg.left(2) + segment + jpeg.mid(2);
}

}

// Digits compare as numbers, so img2 comes before img10, and the suffix matches in upper case too.
// The hidden file and the text file drop out.
TEST_F(FolderImport, OneFolderSortsLikeTheFileBrowser)
{
    for (const char *n : {"b.png", "a.JPG", ".hidden.png", "notes.txt", "img10.png", "img2.png"})
        touch(QString("Memes/") + n);
    const auto plans = UserCollections::plan(files.filePath("Memes"));
    ASSERT_EQ(plans.size(), 1);
    EXPECT_EQ(plans[0].name, "Memes");
    EXPECT_EQ(names(plans[0].files), (QStringList{"a.JPG", "b.png", "img2.png", "img10.png"}));
}

TEST_F(FolderImport, SubfoldersInPlainTextOrderOneLevelDeep)
{
    touch("Top/Zeta/1.png");
    touch("Top/alpha/1.png");
    touch("Top/Beta/1.png");
    // The image lies two levels down, so Deep yields no plan.
    touch("Top/Deep/inner/1.png");
    // Stored decomposed, as some file systems keep names: still compared as "É".
    const QString eclair = QString::fromUtf8("E\u0301clair");
    touch("Top/" + eclair + "/1.png");
    const auto plans = UserCollections::plan(files.filePath("Top"));
    QStringList got;
    for (const auto &p : plans)
        got << p.name;
    // Order is by code point, in hex: B is 42, Z is 5A, a is 61, É is C9. Compared in decomposed
    // form, the last name would start with a plain E (45) and land between Beta and Zeta. The
    // plan's name keeps the decomposed spelling.
    EXPECT_EQ(got, (QStringList{"Beta", "Zeta", "alpha", eclair}));
}

// A link inside the chosen folder may name any file of the user's; only what
// lies inside the folder is imported (and sent for tagging).
TEST_F(FolderImport, LinksCountOnlyWhenTheyStayInsideTheChosenFolder)
{
    touch("Elsewhere/secret.png");
    touch("Chosen/a.png");
    touch("Chosen/sub/b.png");
    const auto link = [&](const QString &target, const QString &name) {
        ASSERT_TRUE(QFile::link(files.filePath(target), files.filePath(name))) << name.toStdString();
    };
    link("Chosen/sub/b.png", "Chosen/inside.png");
    link("Elsewhere/secret.png", "Chosen/outside.png");
    link("Elsewhere/missing.png", "Chosen/dangling.png");
    link("Chosen/sub", "Chosen/folder.png");
    // Here the chosen folder itself is a link: it is followed, and the collection takes the link's
    // name.
    link("Chosen", "Alias");
    touch("Top/Real/1.png");
    link("Top/Real", "Top/Inner");
    link("Elsewhere", "Top/Outer");
    link("Elsewhere/secret.png", "Top/Real/2.png");

    struct Case { const char *folder; QStringList names; QStringList files; };
    // A folder with images of its own gives one plan and its subfolders add none, so sub/b.png
    // counts only through inside.png. In Top, Inner leads to Real within the same folder, which
    // lists 1.png twice; Outer and Real/2.png lead out and are dropped.
    const Case cases[] = {
        {"Chosen", {"Chosen"}, {"a.png", "inside.png"}},
        {"Alias", {"Alias"}, {"a.png", "inside.png"}},
        {"Top", {"Inner", "Real"}, {"1.png", "1.png"}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.folder);
        QStringList gotNames, gotFiles;
        for (const auto &p : UserCollections::plan(files.filePath(k.folder))) {
            gotNames << p.name;
            gotFiles << names(p.files);
        }
        EXPECT_EQ(gotNames, k.names);
        EXPECT_EQ(gotFiles, k.files);
    }
}

TEST_F(FolderImport, SelectionPlans)
{
    const QString a = touch("One/a.png");
    const QString b = touch("Two/b.png");
    const QString c = touch("One/c.png");
    touch("Two/d.png");
    const QString txt = touch("One/readme.txt");

    struct Case { QStringList selection; QStringList names; QStringList files; };
    // Files from different folders share a fallback name; files from one folder take its name and
    // are sorted, whatever the order of picking. A file picked together with its folder is listed
    // once. Several folders keep the order of the selection, and a selection without images gives
    // no plan.
    const Case cases[] = {
        {{a, b}, {"My collection"}, {"a.png", "b.png"}},
        {{c, a}, {"One"}, {"a.png", "c.png"}},
        {{files.filePath("One"), a}, {"One"}, {"a.png", "c.png"}},
        {{files.filePath("Two"), files.filePath("One")}, {"Two", "One"}, {"b.png", "d.png", "a.png", "c.png"}},
        {{txt}, {}, {}},
    };
    for (const Case &k : cases) {
        const auto plans = UserCollections::plan(k.selection);
        QStringList gotNames, gotFiles;
        for (const auto &p : plans) {
            gotNames << p.name;
            gotFiles << names(p.files);
        }
        EXPECT_EQ(gotNames, k.names) << k.selection.join(',').toStdString();
        EXPECT_EQ(gotFiles, k.files) << k.selection.join(',').toStdString();
    }
}

TEST_F(FolderImport, ResizeTable)
{
    struct Case { const char *name; int w, h; bool alpha; const char *fmt; bool ok; QSize full; QSize thumb; const char *ext; };
    // Opaque pictures are limited to 640 on the longer side, those with alpha to 512 and
    // thumbnails to 256; nothing is enlarged. The other side is cut, not rounded: 200 * 256 / 300
    // = 170.67 gives 170. Alpha decides the output type, so an opaque PNG becomes a jpg. 32x32
    // passes, while a width of 31 is refused.
    const Case cases[] = {
        {"photo.jpg", 4000, 3000, false, "jpeg", true, {640, 480}, {256, 192}, "jpg"},
        {"big.png", 1000, 1000, true, "png", true, {512, 512}, {256, 256}, "png"},
        {"small.png", 300, 200, true, "png", true, {300, 200}, {256, 170}, "png"},
        {"opaque.png", 100, 50, false, "png", true, {100, 50}, {100, 50}, "jpg"},
        {"tiny.png", 32, 32, false, "png", true, {32, 32}, {32, 32}, "jpg"},
        {"thin.png", 31, 500, false, "png", false, {}, {}, ""},
    };
    for (const Case &c : cases) {
        const auto r = ImageResizer::resize(image(c.name, c.w, c.h, c.alpha, c.fmt));
        ASSERT_EQ(r.has_value(), c.ok) << c.name;
        if (!r)
            continue;
        QByteArray format;
        EXPECT_EQ(QSize(r->width, r->height), c.full) << c.name;
        EXPECT_EQ(sizeOf(r->full, &format), c.full) << c.name;
        // The reader says "jpeg" where the extension is "jpg". Wrapping "png" in a QString
        // compares the text; two plain char pointers would compare addresses.
        EXPECT_EQ(format, c.ext == QString("png") ? "png" : "jpeg") << c.name;
        EXPECT_EQ(sizeOf(r->thumb), c.thumb) << c.name;
        EXPECT_EQ(r->ext, c.ext) << c.name;
    }
}

TEST_F(FolderImport, ResizeKeepsAlphaAndTurnsUpright)
{
    // 64x64 is under both limits, so nothing is scaled and the single transparent pixel is not
    // blended with its neighbours.
    const auto withAlpha = ImageResizer::resize(image("a.png", 64, 64, true));
    ASSERT_TRUE(withAlpha);
    EXPECT_EQ(QImage::fromData(withAlpha->full).pixelColor(0, 0).alpha(), 0);

    const auto turned = ImageResizer::resize(touch("turned.jpg", rotatedJpeg(400, 100)));
    ASSERT_TRUE(turned);
    // 400x100 turned by 90 degrees is 100x400. sizeOf ignores orientation tags, so the second
    // check needs the pixels themselves to be turned.
    EXPECT_EQ(QSize(turned->width, turned->height), QSize(100, 400));
    EXPECT_EQ(sizeOf(turned->full), QSize(100, 400));
}

TEST_F(FolderImport, AlphaComesFromTheDecodedPixels)
{
    // Palette images: the reader names no alpha for them, the pixels do.
    QImage palette(700, 100, QImage::Format_Indexed8);
    palette.setColorTable({qRgba(0, 0, 0, 0), qRgb(255, 0, 0)});
    palette.fill(1);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x)
            palette.setPixel(x, y, 0);
    ASSERT_TRUE(palette.save(files.filePath("trns.png")));
    palette.setColorTable({qRgb(0, 0, 255), qRgb(255, 0, 0)});
    ASSERT_TRUE(palette.save(files.filePath("plte.png")));
    // 40x40 GIFs, left half white, right half red; the first with white as
    // its transparent colour.
    const QByteArray transparentGif = QByteArray::fromBase64(
        "R0lGODlhKAAoAPEAAP////8AAAAA/wAAACH5BAEAAAAALAAAAAAoACgAAAJchI+Zwe3/lJSw1omP3S1nznkYuIkTaZkUCqkK27oIHMka3dkG"
        "nus8o9v9goBfgGhEDoNJ5tL3tDWhPGXVeaXirFtsV0vjhr1jMEx8JqfNLHRb/Waj3HN4XU6ikwoAOw==");
    const QByteArray opaqueGif = QByteArray::fromBase64(
        "R0lGODlhKAAoAPEAAP////8AAAAA/wAAACwAAAAAKAAoAAACXISPmcHt/5SUsNaJj90tZ855GLiJE2mZFAqpCtu6CBzJGt3ZBp7rPKPb/YKA"
        "X4BoRA6DSebS97Q1oTxl1Xml4qxbbFdL44a9YzBMfCanzSx0W/1mo9xzeF1OopMKADs=");
    struct Case { QString file; const char *ext; QSize full; };
    // For the wide pictures the size also shows which limit applied: 700x100 becomes 512x73 with
    // alpha (from 73.14) and 640x91 without (from 91.43). The GIFs are too small to be scaled, so
    // there the type and the pixel tell.
    const Case cases[] = {
        {files.filePath("trns.png"), "png", {512, 73}},
        {files.filePath("plte.png"), "jpg", {640, 91}},
        {touch("clear.gif", transparentGif), "png", {40, 40}},
        {touch("solid.gif", opaqueGif), "jpg", {40, 40}},
    };
    for (const Case &c : cases) {
        const auto r = ImageResizer::resize(c.file);
        ASSERT_TRUE(r) << c.file.toStdString();
        EXPECT_EQ(r->ext, c.ext) << c.file.toStdString();
        EXPECT_EQ(QSize(r->width, r->height), c.full) << c.file.toStdString();
        if (r->ext == "png")
            EXPECT_EQ(QImage::fromData(r->full).pixelColor(0, 0).alpha(), 0) << c.file.toStdString();
        else
            EXPECT_EQ(QImage::fromData(r->full).pixelColor(0, 0).alpha(), 255) << c.file.toStdString();
    }
}

TEST_F(FolderImport, ResizeReadsHeic)
{
    QImage img(800, 400, QImage::Format_RGB32);
    img.fill(Qt::darkCyan);
    const QByteArray heic = Heic::encode(img);
    ASSERT_FALSE(heic.isEmpty());
    const auto r = ImageResizer::resize(touch("photo.heic", heic));
    ASSERT_TRUE(r);
    // The opaque limit of 640 scales 800x400 by 0.8; the picture with alpha below gets 512 and a
    // factor of 0.64.
    EXPECT_EQ(QSize(r->width, r->height), QSize(640, 320));
    EXPECT_EQ(r->ext, "jpg");

    // The file's own alpha flag decides, as for every other format, even
    // when no pixel is transparent.
    QImage withAlpha(800, 400, QImage::Format_ARGB32);
    withAlpha.fill(Qt::darkCyan);
    const auto a = ImageResizer::resize(touch("alpha.heic", Heic::encode(withAlpha)));
    ASSERT_TRUE(a);
    EXPECT_EQ(QSize(a->width, a->height), QSize(512, 256));
    EXPECT_EQ(a->ext, "png");
}

TEST_F(FolderImport, ResizeRefusesWhatIsNotOneImage)
{
    // An animated GIF of two 40x40 frames.
    const QByteArray gif = QByteArray::fromBase64(
        "R0lGODlhKAAoAPAAAP8AAAAAACH5BAAAAAAAIf8LTkVUU0NBUEUyLjADAQAAACwAAAAAKAAoAAACJ4SPqcvtD6OctNqLs968+w+G4kiW"
        "5omm6sq27gvH8kzX9o3n+s4jBQAh+QQAAAAAACwAAAAAKAAoAIAAAP8AAAACJ4SPqcvtD6OctNqLs968+w+G4kiW5omm6sq27gvH8kzX"
        "9o3n+s4jBQA7");
    EXPECT_FALSE(ImageResizer::resize(touch("anim.gif", gif)));
    EXPECT_FALSE(ImageResizer::resize(touch("notes.png", "not an image")));
    EXPECT_FALSE(ImageResizer::resize(files.filePath("missing.png")));
    // Opening a FIFO for reading normally blocks until something opens it for writing, and nothing
    // does here. Its name ends in .png, so the suffix alone cannot rule it out.
    const QString fifo = files.filePath("pipe.png");
    ASSERT_EQ(mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    EXPECT_FALSE(ImageResizer::resize(fifo)); // must not hang
    EXPECT_FALSE(ImageResizer::resize(QStringLiteral("/dev/zero")));
}

TEST_F(FolderImport, ImportNumbersItemsSkipsDuplicatesAndReportsProgress)
{
    UserCollections store(storeDir.path());
    const QString good1 = image("1.png", 64, 64, false, "png", Qt::red);
    const QString good2 = image("2.png", 64, 64, false, "png", Qt::green);
    const QString copy = files.filePath("3.png");
    // A byte-for-byte copy under another name, so the duplicate has to be recognised by content.
    // good1 and good2 differ in colour to stay distinct.
    QFile::copy(good1, copy);
    // The name passed to importCollection replaces the plan's own. The missing file comes first to
    // show that a skipped file uses up no number: good1 still becomes _0001 and good2 _0002.
    UserCollections::Plan plan{"ignored", {files.filePath("0-missing.png"), good1, good2, copy}};

    QStringList progress;
    // No server answers: tagging fails, the images stay untagged.
    const auto result = store.importCollection(plan, "Cats", [&](const QString &t) { progress << t; });
    EXPECT_EQ(result.added, 2);
    EXPECT_EQ(result.skipped, 2);
    EXPECT_EQ(result.tagged, 0);
    ASSERT_TRUE(result.tagError);
    EXPECT_TRUE(result.tagError->startsWith("could not reach the server (")) << result.tagError->toStdString();
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_EQ(progress.first(), QString("Importing Cats: resizing 1/4\u2026"));

    const auto rows = store.list();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].name, "Cats");
    EXPECT_EQ(rows[0].count, 2);
    EXPECT_EQ(rows[0].untagged, 2);
    const auto stickers = store.load().second;
    ASSERT_EQ(stickers.size(), 2);
    EXPECT_EQ(stickers[0].id, rows[0].id + "_0001");
    EXPECT_EQ(stickers[1].id, rows[0].id + "_0002");
    EXPECT_TRUE(stickers[1].full.endsWith("_0002.jpg"));
    EXPECT_TRUE(QFile::exists(QUrl(stickers[1].full).toLocalFile()));
    EXPECT_TRUE(QFile::exists(QUrl(stickers[1].thumb).toLocalFile()));
    EXPECT_TRUE(CollectionRecord::isValidId(rows[0].id));
}

TEST_F(FolderImport, ImportOfNothingUsableLeavesNoFolder)
{
    UserCollections store(storeDir.path());
    const auto result = store.importCollection({"x", {touch("a.png", "junk"), files.filePath("nope.png")}}, "Junk", {});
    EXPECT_EQ(result.added, 0);
    EXPECT_EQ(result.tagged, 0);
    EXPECT_EQ(result.skipped, 2);
    EXPECT_FALSE(result.tagError);
    // Hidden entries are listed too, so a leftover temporary folder would also be noticed.
    EXPECT_TRUE(QDir(storeDir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
}

TEST_F(FolderImport, AnImportWhoseRecordCannotBeSavedKeepsNothing)
{
    UserCollections store(storeDir.path());
    const QStringList images{image("1.png", 64, 64, false, "png", Qt::red), image("2.png", 64, 64, false, "png")};
    // Once the last file is being resized, something stands where the
    // record must go.
    const auto result = store.importCollection({"x", images}, "Lost", [&](const QString &text) {
        if (text.contains("resizing 2/2")) {
            // The folder's name is not known beforehand, so it is looked up here; the import must
            // have created it before the second file is resized.
            const QStringList folders = QDir(storeDir.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
            ASSERT_EQ(folders.size(), 1);
            // This makes a directory with the record's name, which a file cannot replace.
            QDir().mkpath(storeDir.filePath(folders[0] + "/collection.json"));
        }
    });
    EXPECT_EQ(result.added, 0);
    EXPECT_EQ(result.tagged, 0);
    EXPECT_EQ(result.saveError, QStringLiteral("the collection could not be saved"));
    EXPECT_FALSE(result.tagError);
    EXPECT_TRUE(QDir(storeDir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
}

TEST_F(FolderImport, ProgressShowsTheNameAsTyped)
{
    UserCollections store(storeDir.path());
    QStringList progress;
    // Chained arg() calls would take the %1 in the name for a placeholder: once the name is
    // inserted, the next arg(1) would turn "50%1 off" into "501 off".
    store.importCollection({"x", {image("1.png", 64, 64, false, "png")}}, "50%1 off %2", [&](const QString &t) {
        progress << t;
    });
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_EQ(progress.first(), QString("Importing 50%1 off %2: resizing 1/1\u2026"));
}
