/*
 * Tests how images become drafts, and drafts become items in a real library. An offer is taken
 * from mime data, read and prepared in the background and turned into drafts; saving a draft
 * stores it, again in the background, and reports through the note, the signals and the change
 * callback. Tests that use receiveOffer or save therefore wait until the model is no longer busy,
 * while receive makes its drafts before it returns. The last tests do the same through the window,
 * whose model lives and dies with it.
 */
#include "Data/GenmojiImporter.h"
#include "UI/Mine/MineImportFixture.h"
#include "Platform/Heic.h"
#include "Platform/LocalFile.h"
#include "UI/Mine/MineImportView.h"
#include "UI/Mine/MineImportWindow.h"
#include "support/Files.h"
#include "support/FullDisk.h"

#include <QScreen>
#include <QSignalSpy>

#include <sys/stat.h>

namespace {

const QString kSkippedOne = QStringLiteral("1 skipped (already saved, or not an image).");

// A PNG whose header claims 40000 x 40000 pixels: a few bytes that would
// need gigabytes decoded.
QByteArray hugeClaimPNG()
{
    QByteArray png = pngOf(2, 2);
    // IHDR width and height sit at bytes 16-23; the CRC after them is left
    // wrong, which decoders check only after the size.
    const char dims[] = {0, 0, char(0x9C), 0x40, 0, 0, char(0x9C), 0x40};
    // Each dimension takes four bytes, high byte first: 00 00 9C 40 is 0x9C40, or 40000. The
    // length 8 is passed because the bytes contain zeros, at which a plain C string would end.
    png.replace(16, 8, QByteArray(dims, 8));
    return png;
}

// Centred on the screen, give or take the window frame.
bool centred(const QWidget &window)
{
    const QPoint off = window.geometry().center() - QApplication::primaryScreen()->availableGeometry().center();
    // The offsets across and down are added up, so 4 and 4 pass while 5 and 4 do not.
    return off.manhattanLength() <= 8;
}

}

// Each way in, read as a paste or a drop is and then received and saved:
// what becomes a draft, what the note says, what the library then holds.
TEST_F(MineImportTest, ReceivesAndSavesWhatArrives)
{
    const QString file = temp.filePath("my_cat-photo.png");
    writeAll(file, pngOf(400, 300));
    const QString fifo = temp.filePath("x.png");
    // Opening this for reading would block, since nothing writes to it; a test that hangs here
    // means the pipe was opened.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString big = temp.filePath("big.png");
    {
        QFile f(big);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // One byte over the cap, the smallest size that must be refused. The inner scope closes
        // the file before it is offered.
        ASSERT_TRUE(f.resize(LocalFile::importCap + 1));
    }
    const QString bomb = temp.filePath("bomb.png");
    writeAll(bomb, hugeClaimPNG());
    const QByteArray heic = Heic::encode(twoColourImage(48, 32));
    ASSERT_FALSE(heic.isEmpty());

    // An empty kind marks a case that must leave no draft; the loop then skips the saving half.
    struct Case {
        const char *what;
        std::unique_ptr<QMimeData> mime;
        QString titles; // of the drafts made
        QString note;   // after receiving
        QString kind;   // of the stored item, when one is made
    };
    auto text = [](const QString &t) {
        auto mime = std::make_unique<QMimeData>();
        mime->setText(t);
        return mime;
    };
    Case cases[] = {
        {"a file URL: named after the file", filesMime({QUrl::fromLocalFile(file)}), "my cat photo", "", "image"},
        {"emoji text: named after the emoji", text(QStringLiteral("😀")), "grinning face", "", "image"},
        {"PNG bytes: no name", mimeOf("image/png", pngOf(30, 20)), "", "", "image"},
        {"HEIC bytes", mimeOf("image/heic", heic), "", "", "image"},
        {"a FIFO named x.png is not opened", filesMime({QUrl::fromLocalFile(fifo)}), "",
         MineImportModel::nothingToImportText(), ""},
        {"an http URL is not fetched", filesMime({QUrl("http://127.0.0.1:9/cat.png")}), "",
         MineImportModel::nothingToImportText(), ""},
        {"a file over the size cap is not read, and said so", filesMime({QUrl::fromLocalFile(big)}), "",
         QStringLiteral("1 left out: at most 20 items and 64 MB come in at once."), ""},
        {"an image too large to decode is skipped", filesMime({QUrl::fromLocalFile(bomb)}), "", kSkippedOne, ""},
    };
    // All cases share one model and library, so saved items pile up from case to case while the
    // change counter starts again at 0.
    for (Case &c : cases) {
        SCOPED_TRACE(c.what);
        changes = 0;
        model->receiveOffer(GenmojiImporter::offer(c.mime.get()));
        waitUntilDone();
        EXPECT_EQ(draftTitles(), c.titles);
        EXPECT_EQ(model->note(), c.note);
        if (c.kind.isEmpty()) {
            EXPECT_TRUE(model->drafts().isEmpty());
            continue;
        }
        ASSERT_EQ(model->drafts().size(), 1);
        const QImage preview = model->drafts().first().preview;
        EXPECT_FALSE(preview.isNull());
        // The longer side decides, so both wide and tall images are bounded.
        EXPECT_LE(qMax(preview.width(), preview.height()), MineImportModel::previewSide);
        const qsizetype before = model->saved().size();
        model->save(model->drafts().first());
        waitUntilDone();
        EXPECT_EQ(model->note(), "Saved.");
        EXPECT_TRUE(model->drafts().isEmpty());
        ASSERT_EQ(model->saved().size(), before + 1);
        // The newest item comes first, so this is the one just saved.
        EXPECT_EQ(model->saved().first().kind, c.kind);
        // The model's list must match the library's own, in order as well as content.
        EXPECT_EQ(model->saved(), library.list());
        EXPECT_EQ(changes, 1);
    }
    // The unnamed ones were handed no title (the library's own rule) and an
    // empty description.
    EXPECT_EQ(model->saved()[0].title, "Untitled");
    EXPECT_EQ(model->saved()[0].description, "");
    // Four cases were saved, newest first: HEIC, PNG, emoji, file. The first one saved is
    // therefore at index 3, and changing the order of the cases changes these indexes.
    EXPECT_EQ(model->saved()[3].title, "my cat photo");
}

// What one paste or drop brings is bounded, read and decoded off the GUI
// thread with the note telling how far it is, and what was left out is said.
TEST_F(MineImportTest, AnOfferIsReadInTheBackgroundWithinItsLimits)
{
    QList<QUrl> urls;
    QList<qint64> sizes;
    for (int i = 0; i < 5; ++i) {
        const QString file = temp.filePath(QStringLiteral("f%1.png").arg(i));
        // The widths run from 30 to 34, so no two files hold the same image.
        writeAll(file, pngOf(30 + i, 30));
        urls.append(QUrl::fromLocalFile(file));
        sizes.append(QFileInfo(file).size());
    }
    const auto files = filesMime(urls);
    const QString tooMany = QStringLiteral("2 left out: at most 3 items and 1 MB come in at once.");
    // The byte limit used with this note is the size of two tiny files, far below a megabyte, so
    // it is shown as 0 MB.
    const QString overBytes = QStringLiteral("3 left out: at most 10 items and 0 MB come in at once.");

    struct Case {
        const char *what;
        GenmojiImporter::Limits limits;
        QString titles, note;
    };
    // Five files are offered. A count of 3 leaves out 2; a byte limit of exactly the first two
    // sizes still admits both and leaves out 3.
    const Case cases[] = {
        {"more files than a drop takes", {3, 1 << 20}, "f0|f1|f2", tooMany},
        {"more bytes than a drop takes", {10, sizes[0] + sizes[1]}, "f0|f1", overBytes},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Drafts of the previous case would otherwise show up in the titles.
        while (!model->drafts().isEmpty())
            model->discard(model->drafts().first());
        QStringList notes;
        // The handler writes to a list that lives for one round, so it is disconnected below
        // before that list goes away.
        const auto noted = QObject::connect(model.get(), &MineImportModel::noteChanged, [&] { notes.append(model->note()); });
        model->receiveOffer(GenmojiImporter::offer(files.get()), c.limits);
        EXPECT_TRUE(model->busy());
        EXPECT_TRUE(model->drafts().isEmpty()); // nothing read on the caller's turn
        waitUntilDone();
        QObject::disconnect(noted);
        EXPECT_FALSE(model->busy());
        EXPECT_EQ(draftTitles(), c.titles);
        EXPECT_EQ(model->note(), c.note);
        // The total is what the count limit lets through: 3 in the first case, but 5 in the
        // second, although only two of those fit the byte limit.
        EXPECT_TRUE(notes.contains(QStringLiteral("Reading 1 of %1\u2026").arg(qMin(5, c.limits.count))));
        // Preparing counts just the files that were read. The number of separators plus one gives
        // the number of titles, so "f0|f1" makes 2.
        EXPECT_TRUE(notes.contains(QStringLiteral("Preparing 2 of %1\u2026").arg(c.titles.count(u'|') + 1)));
    }

    // Emoji text is drawn only as far as the limits reach; image data beyond
    // them is not decoded.
    auto text = std::make_unique<QMimeData>();
    text->setText(QStringLiteral("😀 😁 😂 🤣"));
    GenmojiImporter::Offer offer = GenmojiImporter::offer(text.get(), {2, 1 << 20});
    // Four emoji against a limit of two: two are drawn, two are counted as left out.
    EXPECT_EQ(offer.items.size(), 2);
    EXPECT_EQ(offer.leftOut, 2);
    offer = GenmojiImporter::offer(mimeOf("image/png", pngOf(64, 64)).get(), {2, 16});
    // A PNG's signature and header chunk alone take more than 16 bytes, so this image can't fit.
    EXPECT_TRUE(offer.items.isEmpty());
    EXPECT_EQ(offer.leftOut, 1);
    model->receiveOffer(offer);
    waitUntilDone();
    // The offer was cut with limits of 2 and 16, but it is received without any, so the note
    // quotes the model's defaults.
    EXPECT_EQ(model->note(), QStringLiteral("1 left out: at most 20 items and 64 MB come in at once."));
}

TEST_F(MineImportTest, ReceiveNotesSkipsAndEmptyArrivals)
{
    model->receive({ImportedItem::image(pngOf(10, 10), QStringLiteral("a_b")),
                    ImportedItem::image("not an image", QStringLiteral("junk")),
                    ImportedItem::image(pngOf(11, 10), std::nullopt)});
    // The unnamed image adds an empty title, hence the separator at the end; the junk entry adds
    // nothing.
    EXPECT_EQ(draftTitles(), "a b|");
    EXPECT_EQ(model->drafts()[0].description, "a b");
    EXPECT_EQ(model->note(), kSkippedOne);

    // Nothing at all: said so, and the drafts stay.
    model->receive({});
    EXPECT_EQ(model->note(), MineImportModel::nothingToImportText());
    EXPECT_EQ(model->drafts().size(), 2);

    // A clean arrival clears the note.
    model->receive({ImportedItem::image(pngOf(12, 10), std::nullopt)});
    EXPECT_EQ(model->note(), "");
    EXPECT_EQ(model->drafts().size(), 3);
    // Receiving makes drafts only, so the library's change callback must not have run.
    EXPECT_EQ(changes, 0);
}

TEST_F(MineImportTest, AGenmojiAlreadySavedIsSkippedAndTwoNewCopiesMeetInTheLibrary)
{
    const QByteArray heic = Heic::encode(twoColourImage(40, 40));
    const ImportedItem glyph = ImportedItem::genmoji("glyph-1", heic, "party cat");
    // Neither copy is in the library yet, and drafts are not compared with each other, so both
    // become drafts.
    model->receive({glyph, glyph});
    ASSERT_EQ(draftTitles(), "party cat|party cat");
    EXPECT_EQ(model->drafts()[0].description, "party cat");

    model->save(model->drafts()[0]);
    waitUntilDone();
    EXPECT_EQ(model->note(), "Saved.");
    EXPECT_EQ(model->saved().first().glyphID, std::optional<QString>("glyph-1"));
    // The first draft left the list when it was saved, so index 0 is now the second copy.
    model->save(model->drafts()[0]);
    waitUntilDone();
    // The library finds the duplicate at this point. The draft is still used up, and no second
    // item appears.
    EXPECT_EQ(model->note(), "Already in Mine.");
    EXPECT_TRUE(model->drafts().isEmpty());
    EXPECT_EQ(model->saved().size(), 1);

    // Now that the glyph is stored it is dropped on arrival, before it becomes a draft.
    model->receive({glyph});
    EXPECT_TRUE(model->drafts().isEmpty());
    EXPECT_EQ(model->note(), kSkippedOne);
}

TEST_F(MineImportTest, SavingTakesTheEditedTextsAndAFailedStoreDropsTheDraft)
{
    model->receive({ImportedItem::image(pngOf(20, 20), QStringLiteral("cat")),
                    ImportedItem::image(pngOf(21, 20), QStringLiteral("dog"))});
    // Edits name the draft by its id, not by its place in the list, which shifts as drafts are
    // saved or discarded.
    const QUuid id = model->drafts()[0].id;
    model->setDraftTitle(id, QStringLiteral("  Grumpy  "));
    model->setDraftDescription(id, QString());
    // The draft is read again here because save takes the texts from the draft it is handed; a
    // copy made before the edits would carry the old ones.
    model->save(model->drafts()[0]);
    waitUntilDone();
    EXPECT_EQ(model->saved().first().title, "Grumpy"); // the library trims
    EXPECT_EQ(model->saved().first().description, "");

    {
        FullDisk full;
        model->save(model->drafts()[0]);
        // The wait belongs inside the scope: the save runs in the background and has to meet the
        // full disk before it is lifted.
        waitUntilDone();
    }
    EXPECT_EQ(model->note(), "Could not save that image.");
    EXPECT_TRUE(model->drafts().isEmpty());
    EXPECT_EQ(model->saved().size(), 1);
    // One call for each save, so the failed one reports a change as well.
    EXPECT_EQ(changes, 2);
}

TEST_F(MineImportTest, SaveAllAndDiscardNotify)
{
    QSignalSpy drafts(model.get(), &MineImportModel::draftsChanged);
    QSignalSpy saved(model.get(), &MineImportModel::savedChanged);
    model->receive({ImportedItem::image(pngOf(10, 10), QStringLiteral("one")),
                    ImportedItem::image(pngOf(11, 10), QStringLiteral("two")),
                    ImportedItem::image(pngOf(12, 10), QStringLiteral("three")),
                    ImportedItem::image(pngOf(13, 10), QStringLiteral("four"))});
    // Four images in one arrival send one signal, not four.
    EXPECT_EQ(drafts.count(), 1);

    model->discard(model->drafts()[3]);
    EXPECT_EQ(draftTitles(), "one|two|three");
    EXPECT_EQ(drafts.count(), 2);
    // Discarding touches the drafts alone: no saved signal, no note and no library change.
    EXPECT_EQ(saved.count(), 0);
    EXPECT_EQ(model->note(), "");
    EXPECT_EQ(changes, 0);

    model->saveAll();
    waitUntilDone();
    // The three drafts are stored one by one, each with its own callback and its own saved signal.
    EXPECT_EQ(changes, 3);
    EXPECT_EQ(saved.count(), 3);
    EXPECT_TRUE(model->drafts().isEmpty());
    EXPECT_EQ(model->note(), "Saved.");
    ASSERT_EQ(model->saved().size(), 3);

    // Nothing to save: nothing happens.
    model->saveAll();
    waitUntilDone();
    // With no drafts left there is no further callback, and the note keeps its earlier text.
    EXPECT_EQ(changes, 3);
    EXPECT_EQ(model->note(), "Saved.");
}

// Storing decodes the image, so it runs off the GUI thread; closing the
// window meanwhile loses nothing, and the picker still hears of it.
TEST_F(MineImportTest, SavesRunInTheBackgroundAndEndEvenAfterTheWindowCloses)
{
    MineImportWindow holder;
    holder.show(library, [this] { ++changes; });
    holder.model()->receive({ImportedItem::image(pngOf(30, 30), QStringLiteral("one")),
                             ImportedItem::image(pngOf(31, 30), QStringLiteral("two"))});
    holder.model()->saveAll();
    // Checked before events are processed, so both saves are still pending when the window closes.
    EXPECT_TRUE(holder.model()->busy());
    EXPECT_TRUE(holder.model()->drafts().isEmpty()); // no second click can store them twice
    EXPECT_EQ(changes, 0);                           // nothing stored on the caller's turn
    holder.window()->close();
    // The callback must still come twice although the window has gone, so the saves can't depend
    // on the window to finish or to report.
    EXPECT_TRUE(spinUntil([this] { return changes == 2; }));
    EXPECT_EQ(library.list().size(), 2);
}

TEST_F(MineImportTest, TheWindowIsFrontedWhileOpenAndBuiltAnewAfterAClose)
{
    MineImportWindow holder;
    int laterChanges = 0;
    holder.show(library, [this] { ++changes; });
    // A guarded pointer, which turns null when the view is destroyed; the end of the test uses
    // that to prove the deletion.
    QPointer<MineImportView> first = holder.window();
    ASSERT_TRUE(first);
    ASSERT_TRUE(holder.model());
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(first->windowTitle(), "My Genmoji");
    EXPECT_EQ(first->size(), QSize(560, 560));
    EXPECT_TRUE(centred(*first));

    holder.model()->receive({ImportedItem::image(pngOf(10, 10), QStringLiteral("draft"))});
    // Stored straight through the library, so the open window's model learns of it only when the
    // window is shown again.
    addToLibrary(pngOf(30, 30), QStringLiteral("elsewhere"));
    holder.show(library, [&] { ++laterChanges; });
    // Showing again brings up the same window: its draft is kept and its saved list is read
    // afresh.
    EXPECT_EQ(holder.window(), first);
    EXPECT_EQ(draftTitles(), ""); // the fixture's own model is untouched
    ASSERT_EQ(holder.model()->drafts().size(), 1);
    ASSERT_EQ(holder.model()->saved().size(), 1);
    EXPECT_EQ(holder.model()->saved().first().title, "elsewhere");
    holder.model()->save(holder.model()->drafts().first());
    waitUntilDone(*holder.model());
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(laterChanges, 0); // the model keeps the callback it was built with

    holder.model()->receive({ImportedItem::image(pngOf(12, 10), QStringLiteral("pending"))});
    first->close();
    // The holder lets go of window and model as soon as the close happens. The view itself is only
    // expected to be gone once events have been processed.
    EXPECT_FALSE(holder.window());
    EXPECT_FALSE(holder.model());
    settle();
    EXPECT_FALSE(first);

    holder.show(library, [&] { ++laterChanges; });
    ASSERT_TRUE(holder.window());
    // The pending draft was never saved and went with the old model.
    EXPECT_TRUE(holder.model()->drafts().isEmpty());
    EXPECT_EQ(holder.model()->note(), "");
    // The items titled "elsewhere" and "draft" come from the library, which outlives the window.
    EXPECT_EQ(holder.model()->saved().size(), 2);
    EXPECT_TRUE(centred(*holder.window()));
}
