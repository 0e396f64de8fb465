/*
 * Takes the picker's caption editor from opening to inserting, cancelling or failing.
 * beginCaption() gets the picture from store.cached or leaves a request in store.pending for the
 * test to answer; the file is then decoded on a worker, so tests wait with decoded() before they
 * look. insertCaption() ends in one of two callbacks, which the fixture records in plain and
 * captioned.
 */
#include "UI/Model/PickerFixture.h"
#include "support/Spin.h"

#include <QColor>
#include <QtEndian>

class PickerCaptionTest : public PickerTest
{
protected:
    // The base SetUp() comes first, since the model used here is its work. Ending with a search
    // for "x" gives every test three results, with m0000 selected.
    void SetUp() override
    {
        PickerTest::SetUp();
        memes = catalogue(3);
        hits["x"] = idsOf(memes);
        install(memes);
        search("x");
        model->onInsert = [this](const Meme &m) { plain.append(m); };
        // Keeps the size of the picture handed over, which tells the full image from the smaller
        // preview.
        model->onInsertCaptioned = [this](const Meme &m, const QImage &base, const QString &top, const QString &bottom) {
            captioned.append({m, base.size(), top, bottom});
        };
    }

    // Returns the path of a one-colour PNG, to serve as a cached file or as the answer to a
    // download.
    QString writeImage(const QString &name, QSize size)
    {
        QImage image(size, QImage::Format_ARGB32);
        image.fill(QColor(90, 120, 150));
        const QString path = dir.filePath(name);
        EXPECT_TRUE(image.save(path, "PNG"));
        return path;
    }

    // The image decodes on a worker: waits until it is in, or the editor closed.
    bool decoded()
    {
        // Also true when the editor has closed, so callers still have to check caption() before
        // they use it.
        return spinUntil([this] { return !model->caption() || model->caption()->base; });
    }

    struct Captioned { Meme meme; QSize size; QString top, bottom; };
    QList<Meme> memes, plain;
    QList<Captioned> captioned;
};

TEST_F(PickerCaptionTest, ACachedImageGivesAPreviewAtOnce)
{
    store.cached["m0001"] = writeImage("m0001.png", {1200, 600});
    model->setSelected(1);
    const qint64 token = model->captionFocusToken();
    // Moves the focus to the other line, so that the 0 expected below can only come from
    // beginCaption().
    model->setCaptionFocus(1);
    model->beginCaption();
    ASSERT_TRUE(decoded());
    ASSERT_TRUE(model->caption());
    EXPECT_EQ(model->caption()->meme, memes[1]);
    EXPECT_EQ(model->caption()->base->size(), QSize(1200, 600));
    EXPECT_EQ(model->captionFocus(), 0);
    EXPECT_EQ(model->captionFocusToken(), token + 1);
    ASSERT_TRUE(model->captionPreview());
    // Scaled down to fit a width of 560: 1200 x 600 becomes 560 x 280.
    EXPECT_EQ(model->captionPreview()->size(), QSize(560, 280));

    // Each keystroke renders anew; text is kept as typed.
    const QImage before = *model->captionPreview();
    // true stands for the top line, false for the bottom one.
    auto top = model->captionBinding(true);
    top.set(" hello");
    EXPECT_EQ(top.get(), " hello");
    EXPECT_EQ(model->captionBinding(false).get(), "");
    EXPECT_NE(*model->captionPreview(), before);

    model->beginCaption(); // already editing: nothing
    EXPECT_EQ(model->caption()->top, " hello");

    model->insertCaption();
    ASSERT_EQ(captioned.size(), 1);
    EXPECT_EQ(captioned[0].meme, memes[1]);
    // The full picture is handed over, not the 560-pixel preview.
    EXPECT_EQ(captioned[0].size, QSize(1200, 600));
    EXPECT_EQ(captioned[0].top, " hello");
    EXPECT_EQ(captioned[0].bottom, "");
    EXPECT_FALSE(model->caption());
    EXPECT_FALSE(model->captionPreview());
    // With the editor closed a binding reads as empty.
    EXPECT_EQ(model->captionBinding(true).get(), "");
}

TEST_F(PickerCaptionTest, BlankLinesInsertThePlainMeme)
{
    store.cached["m0000"] = writeImage("m0000.png", {100, 100});
    // Blank covers more than the empty string: the second round has a space, a tab, a no-break
    // space and an em space.
    for (const QString &blank : {QString(), QString(" \t\u00A0\u2003")}) {
        model->beginCaption();
        ASSERT_TRUE(decoded());
        model->captionBinding(true).set(blank);
        model->captionBinding(false).set(blank);
        model->insertCaption();
    }
    EXPECT_EQ(plain.size(), 2);
    EXPECT_TRUE(captioned.isEmpty());

    model->beginCaption();
    ASSERT_TRUE(decoded());
    // One line with text is enough to make it a captioned insert.
    model->captionBinding(false).set("a");
    model->insertCaption();
    EXPECT_EQ(captioned.size(), 1);
}

TEST_F(PickerCaptionTest, WaitingForTheDownload)
{
    // Nothing is cached for m0000, so a download is requested and the editor opens without a
    // picture.
    model->beginCaption();
    ASSERT_EQ(store.pending.size(), 1);
    EXPECT_FALSE(model->caption()->base);
    model->captionBinding(true).set("early"); // no base: no preview
    EXPECT_FALSE(model->captionPreview());
    model->insertCaption(); // Enter while loading: the editor stays
    EXPECT_TRUE(model->caption());
    EXPECT_TRUE(plain.isEmpty() && captioned.isEmpty());

    store.answer(writeImage("m0000.png", {300, 200}));
    ASSERT_TRUE(decoded());
    ASSERT_TRUE(model->caption()->base);
    // 300 is below the 560 limit and the preview is not enlarged.
    EXPECT_EQ(model->captionPreview()->size(), QSize(300, 200));
    EXPECT_EQ(model->caption()->top, "early");
}

TEST_F(PickerCaptionTest, AFailedDownloadOrUndecodableFileClosesTheEditor)
{
    for (int i = 0; i < 2; ++i) {
        model->beginCaption();
        // Read once the editor is open, so the step of one belongs to its closing, which gives the
        // focus back.
        const qint64 token = model->focusToken();
        if (i == 0) {
            store.answer(std::nullopt);
        } else {
            QFile junk(dir.filePath("junk.png"));
            ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
            junk.write("not an image");
            junk.close();
            store.answer(junk.fileName());
        }
        ASSERT_TRUE(decoded());
        EXPECT_FALSE(model->caption());
        EXPECT_EQ(model->focusToken(), token + 1);
    }
}

TEST_F(PickerCaptionTest, LateImagesForAnEarlierCaptionAreIgnored)
{
    model->beginCaption(); // m0000
    const qint64 token = model->focusToken();
    model->cancelCaption();
    EXPECT_EQ(model->focusToken(), token + 1);
    model->setSelected(2);
    model->beginCaption(); // m0002
    // Answers the first request, made for m0000, while m0002 is being edited. The second answer is
    // the one that counts.
    store.answer(writeImage("m0000.png", {50, 50}));
    EXPECT_FALSE(model->caption()->base);
    store.answer(writeImage("m0002.png", {80, 40}));
    ASSERT_TRUE(decoded());
    EXPECT_EQ(model->caption()->base->size(), QSize(80, 40));

    // The panel shown again during editing clears the caption; a later image is ignored.
    model->setCaption(std::nullopt);
    model->setSelected(1);
    model->beginCaption();
    model->setCaption(std::nullopt);
    store.answer(writeImage("m0001.png", {50, 50}));
    EXPECT_FALSE(model->caption());
}

TEST_F(PickerCaptionTest, AnImageDecodedForACaptionThatEndedMeanwhileIsDropped)
{
    // Over a thousand times the pixels of the next picture (2,000,000 against 1,800), so this
    // decode is likely to finish last.
    store.cached["m0000"] = writeImage("m0000.png", {2000, 1000});
    store.cached["m0001"] = writeImage("m0001.png", {60, 30});
    model->beginCaption(); // m0000, decoding
    model->cancelCaption();
    model->setSelected(1);
    model->beginCaption(); // m0001
    ASSERT_TRUE(decoded());
    EXPECT_EQ(model->caption()->meme, memes[1]);
    EXPECT_EQ(model->caption()->base->size(), QSize(60, 30));
    // The first decode's answer, whenever it lands, changes nothing.
    spinUntil([] { return false; }, 200);
    // Would be 2000 x 1000 if the late result had been taken.
    EXPECT_EQ(model->caption()->base->size(), QSize(60, 30));
}

TEST_F(PickerCaptionTest, AnImageTooLargeToDecodeClosesTheEditorWithoutAllocatingIt)
{
    // A PNG whose header claims 40,000 x 40,000 pixels (6.4 GB decoded).
    auto chunk = [](const QByteArray &type, const QByteArray &data) {
        QByteArray out(4, 0);
        // The length counts the data alone, without the four letters of the type.
        qToBigEndian<quint32>(quint32(data.size()), out.data());
        // The checksum covers type and data but not the length.
        const QByteArray body = type + data;
        quint32 crc = 0xFFFFFFFF;
        for (char c : body) {
            crc ^= quint8(c);
            // 0 - (crc & 1) is all ones when the low bit is set and 0 otherwise, so the polynomial
            // is applied only in the first case, without a branch.
            for (int k = 0; k < 8; ++k)
                crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
        QByteArray tail(4, 0);
        qToBigEndian<quint32>(~crc, tail.data());
        return out + body + tail;
    };
    // Width in bytes 0 to 3 and height in 4 to 7, both big-endian. The last three bytes stay 0:
    // standard compression and filtering, no interlacing.
    QByteArray header(13, 0);
    qToBigEndian<quint32>(40000, header.data());
    qToBigEndian<quint32>(40000, header.data() + 4);
    header[8] = 8; // bit depth
    header[9] = 6; // RGBA
    QFile file(dir.filePath("huge.png"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The checksums are right, so the file is not turned down for a damaged header before its size
    // is looked at.
    file.write(QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IDAT", QByteArray(16, 0))
               + chunk("IEND", {}));
    file.close();
    store.cached["m0000"] = file.fileName();

    model->beginCaption();
    ASSERT_TRUE(decoded());
    EXPECT_FALSE(model->caption());
}

TEST_F(PickerCaptionTest, NothingToCaptionWithoutASelectedResult)
{
    // No hits are set up for this word, so the result list is empty.
    search("nothing");
    model->beginCaption();
    EXPECT_FALSE(model->caption());
    model->switchTab(PickerModel::Tab::collections);
    model->beginCaption();
    EXPECT_FALSE(model->caption());
    EXPECT_TRUE(store.pending.isEmpty());
}
