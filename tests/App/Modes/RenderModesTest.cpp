// The render modes: the real program writes real image files, each with
// something drawn on it.
#include "ModeRun.h"

#include "support/Files.h"

#include <QDir>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

void writePicture(const QString &path, const char *format, QSize size = {640, 480})
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(40, 90, 160));
    QPainter painter(&image);
    painter.setBrush(QColor(250, 200, 60));
    painter.drawEllipse(image.rect().adjusted(80, 60, -80, -60));
    painter.end();
    ASSERT_TRUE(image.save(path, format));
}

// Distinct colours, up to a cap: a blank image has one or two.
int colours(const QImage &image)
{
    QSet<QRgb> seen;
    for (int y = 0; y < image.height() && seen.size() < 64; y += 3)
        for (int x = 0; x < image.width() && seen.size() < 64; x += 3)
            seen.insert(image.pixel(x, y));
    return int(seen.size());
}

int whitePixels(const QImage &image)
{
    int white = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            white += c.red() > 235 && c.green() > 235 && c.blue() > 235;
        }
    return white;
}

QJsonObject record(const QString &id, const QString &blur)
{
    QJsonObject meme{{"id", id},          {"template", "T"},   {"ocr_text", ""},  {"description", ""},
                     {"emotions", QJsonArray()}, {"use_cases", QJsonArray()}, {"keywords", QJsonArray()},
                     {"thumb", "thumbs/x.jpg"}, {"full", "full/x.jpg"}, {"width", 400}, {"height", 200},
                     {"bytes", 1000}};
    if (!blur.isEmpty())
        meme["blur"] = blur;
    return meme;
}

// 4 x 4 RGB pixels, a gradient.
QString blur()
{
    QByteArray rgb;
    for (int i = 0; i < 16; ++i)
        rgb.append(char(i * 16)).append(char(255 - i * 16)).append(char(128));
    return QString::fromLatin1(rgb.toBase64());
}

}

TEST(RenderModesTest, CaptionRenderWritesTheCaptionedJpegAtTheImagesSize)
{
    QTemporaryDir dir;
    const QString image = dir.filePath("in.png");
    writePicture(image, "PNG");
    const QString out = dir.filePath("out.jpg");
    const ModeRun run = ModeRun::start({"--render-caption", image, out, "when it works", "on my machine"});
    EXPECT_EQ(run.status, 0) << run.output.toStdString();
    const QImage written(out, "JPEG");
    ASSERT_FALSE(written.isNull());
    EXPECT_EQ(written.size(), QSize(640, 480));
    const qint64 kb = QFileInfo(out).size() / 1000;
    EXPECT_EQ(run.lines, QStringList{"wrote " + out + " 640x480, " + QString::number(kb) + " KB"});
    // The white letters are there; without captions the picture alone,
    // which has no white.
    const QString plain = dir.filePath("plain.jpg");
    EXPECT_EQ(ModeRun::start({"--render-caption", image, plain, "", ""}).status, 0);
    EXPECT_EQ(QImage(plain).size(), QSize(640, 480));
    EXPECT_GT(whitePixels(written), 500);
    EXPECT_EQ(whitePixels(QImage(plain)), 0);

    // Not a picture, or no file at all: nothing written.
    const QString text = dir.filePath("notes.txt");
    writeAll(text, "not an image");
    for (const QString &input : {text, dir.filePath("missing.png")}) {
        const QString failed = dir.filePath("failed.jpg");
        const ModeRun bad = ModeRun::start({"--render-caption", input, failed, "a", "b"});
        EXPECT_EQ(bad.status, 1);
        EXPECT_EQ(bad.lines, QStringList{"render failed"});
        EXPECT_FALSE(QFile::exists(failed));
    }
}

TEST(RenderModesTest, BlurRenderWritesOnePngPerPlainIdUpToTheCount)
{
    QTemporaryDir dir;
    QJsonArray memes;
    for (int i = 0; i < 10; ++i)
        memes.append(record(QStringLiteral("m%1").arg(i), blur()));
    memes.insert(1, record("no-blur", QString()));
    // Ids that would name a file elsewhere, or a hidden one: skipped.
    memes.insert(2, record("../escaped", blur()));
    memes.insert(3, record(".hidden", blur()));
    memes.insert(4, record("a/b", blur()));
    const QString catalogue = dir.filePath("index.json");
    writeAll(catalogue, QJsonDocument(memes).toJson());

    struct Case
    {
        QString count;
        int files; // the first `count` records, less the four without a file
    };
    for (const Case &c : {Case{"x", 4}, Case{"8", 4}, Case{"-3", 0}, Case{"0", 0}, Case{"100", 10}}) {
        const QString out = dir.filePath("out" + c.count);
        const ModeRun run = ModeRun::start({"--render-blur", catalogue, out, c.count});
        EXPECT_EQ(run.status, 0) << c.count.toStdString();
        EXPECT_EQ(run.lines, QStringList{"wrote blur images to " + out});
        const QStringList files = QDir(out).entryList(QDir::Files | QDir::Hidden);
        EXPECT_EQ(files.size(), c.files) << c.count.toStdString() << " " << files.join(' ').toStdString();
        for (const QString &file : files) {
            const QImage image(QDir(out).filePath(file));
            EXPECT_FALSE(image.isNull());
            EXPECT_GT(colours(image), 4) << file.toStdString();
        }
    }
    EXPECT_FALSE(QFile::exists(dir.filePath("escaped.png")));
    EXPECT_FALSE(QFile::exists(dir.filePath("outx/a/b.png")));

    // A file that is no list of records.
    const QString broken = dir.filePath("broken.json");
    writeAll(broken, R"([{"id": "m1"}])");
    for (const QString &input : {broken, dir.filePath("missing.json")}) {
        const ModeRun run = ModeRun::start({"--render-blur", input, dir.filePath("none"), "3"});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.lines, QStringList{"cannot read index"});
    }
}

TEST(RenderModesTest, MineRenderDrawsTheWindowWithADraftAndASavedItemInAPrivateLibrary)
{
    QTemporaryDir dir;
    QTemporaryDir temp;
    const QString image = dir.filePath("cat.jpg");
    writePicture(image, "JPEG");
    const QList<QPair<QString, QString>> env{{"TMPDIR", temp.path()}};

    const QString out = dir.filePath("mine.png");
    const ModeRun run = ModeRun::start({"--render-mine", image, out}, env);
    EXPECT_EQ(run.status, 0) << run.output.toStdString();
    EXPECT_EQ(run.lines, QStringList{"rendered, 1 draft, 1 saved"});
    const QImage window(out);
    ASSERT_FALSE(window.isNull());
    EXPECT_GE(window.width(), 560);
    EXPECT_GE(window.height(), 560);
    EXPECT_GT(colours(window), 20);

    // Without a picture the window is drawn empty.
    const QString empty = dir.filePath("empty.png");
    const ModeRun none = ModeRun::start({"--render-mine", dir.filePath("missing.jpg"), empty}, env);
    EXPECT_EQ(none.status, 0);
    EXPECT_EQ(none.lines, QStringList{"rendered, 0 draft, 0 saved"});
    EXPECT_GT(colours(QImage(empty)), 4);

    // The library lived in a private folder that is gone; the user's was never made.
    EXPECT_TRUE(QDir(temp.path()).isEmpty());
    EXPECT_TRUE(QDir(qEnvironmentVariable("XDG_DATA_HOME") + "/Quodlin/Mine").isEmpty());
}

TEST(RenderModesTest, TourRenderWritesThePanelBeforeTheTourAndAtEveryStep)
{
    QTemporaryDir dir;
    QTemporaryDir temp;
    const QString out = dir.filePath("tour/images");
    const ModeRun run = ModeRun::start({"--render-tour", out}, {{"TMPDIR", temp.path()}});
    EXPECT_EQ(run.status, 0) << run.output.toStdString();
    EXPECT_EQ(run.lines, QStringList{"wrote 7 images to " + out});
    QList<QImage> steps;
    for (const QString name : {"0-no-tour", "step1", "step2", "step3", "step4", "step5", "step6"}) {
        const QImage image(QDir(out).filePath(name + ".png"));
        ASSERT_FALSE(image.isNull()) << name.toStdString();
        EXPECT_EQ(image.size(), QSize(680, 460));
        EXPECT_GT(colours(image), 8) << name.toStdString();
        // Each step shows its own card over the dimmed panel.
        EXPECT_FALSE(name != "0-no-tour" && steps.contains(image)) << name.toStdString();
        steps.append(image);
    }
    EXPECT_EQ(QDir(out).entryList(QDir::Files).size(), 7);
    // Its store and user data lived in a private folder that is gone.
    EXPECT_TRUE(QDir(temp.path()).isEmpty());
}

TEST(RenderModesTest, AnOutputThatCannotBeWrittenIsSaidAndEndsWithOne)
{
    QTemporaryDir dir;
    const QString image = dir.filePath("in.png");
    writePicture(image, "PNG");
    const QString catalogue = dir.filePath("index.json");
    writeAll(catalogue, QJsonDocument(QJsonArray{record("m1", blur())}).toJson());
    // A regular file where a folder should be: nothing can be written below it.
    const QString blocked = dir.filePath("blocked");
    writeAll(blocked, "a file");

    struct Case
    {
        QStringList args;
        QString file; // what could not be written
    };
    const QList<Case> cases = {
        {{"--render-caption", image, blocked + "/out.jpg", "a", "b"}, blocked + "/out.jpg"},
        {{"--render-mine", image, blocked + "/mine.png"}, blocked + "/mine.png"},
        {{"--render-blur", catalogue, blocked + "/blur", "3"}, blocked + "/blur/m1.png"},
        {{"--render-tour", blocked + "/tour"}, blocked + "/tour/0-no-tour.png"},
    };
    for (const Case &c : cases) {
        const ModeRun run = ModeRun::start(c.args, {{"TMPDIR", dir.path()}});
        EXPECT_EQ(run.status, 1) << c.args[0].toStdString();
        EXPECT_EQ(run.lines, QStringList{"render failed: cannot write " + c.file}) << run.output.toStdString();
    }
}
