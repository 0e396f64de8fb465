/*
 * Drives the import view with real Qt events and clicks, then checks the outcome in the widgets,
 * in the model and in the library on disk. Input from a drop, a paste, typing or the emoji picker
 * turns into drafts in the model, and saving moves them on into the library. Much of that work
 * finishes after the triggering event returns, so a test acts, waits with settle(),
 * waitUntilDone() or spinUntil(), and then looks. The library and the model's saved list are
 * separate: a test that fills the library itself hands the list over with setSaved().
 */
#include "UI/Mine/MineImportFixture.h"
#include "UI/Mine/EmojiField.h"
#include "UI/Mine/EmojiPopup.h"
#include "UI/Mine/MineImportDropZone.h"
#include "UI/Mine/MineImportRows.h"
#include "UI/Mine/MineImportView.h"
#include "support/Files.h"

#include <QClipboard>
#include <QDragEnterEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>

namespace {

// Adds a view over the fixture's model. The lookups below go by exact text and by visibility, so a
// test finds widgets as a user would, and a hidden widget with the right text does not count.
class MineImportViewTest : public MineImportTest
{
protected:
    // Can be called again within a test. The new view is constructed before the old one is
    // destroyed, so for a moment both share the model, and pointers to the old view's children are
    // invalid afterwards.
    MineImportView &show()
    {
        view = std::make_unique<MineImportView>(*model);
        // A fixed starting size, so that the tests comparing heights begin from the same window.
        view->resize(560, 560);
        view->show();
        settle();
        return *view;
    }

    // Null when no visible button has exactly this text. Tests use that to check absence as well,
    // and since the labels carry counts, finding "Save all (2)" also proves that two drafts are
    // left.
    QPushButton *button(const QString &text) const
    {
        // isVisibleTo() asks whether the button would show if the view did, so the answer does not
        // depend on the window itself being on screen.
        for (QPushButton *b : view->findChildren<QPushButton *>())
            if (b->text() == text && b->isVisibleTo(view.get()))
                return b;
        return nullptr;
    }
    // Compares the whole label, so "Saved." does not match "Saved (2)".
    bool showsText(const QString &text) const
    {
        for (QLabel *l : view->findChildren<QLabel *>())
            if (l->text() == text && l->isVisibleTo(view.get()))
                return true;
        return false;
    }
    // Skips rows that are hidden but still children of the view. The pointers are good until the
    // list is rebuilt, so tests fetch them again after setSaved() or a deletion.
    QList<MineImportView::SavedRow *> savedRows() const
    {
        QList<MineImportView::SavedRow *> rows;
        for (auto *row : view->findChildren<MineImportView::SavedRow *>())
            if (row->isVisibleTo(view.get()))
                rows.append(row);
        return rows;
    }

    // A drag over the drop zone: whether it was taken, then whether the drop was.
    std::pair<bool, bool> dragAndDrop(const QMimeData &mime)
    {
        auto *zone = view->dropZone();
        // The zone's own coordinates, as the events are sent straight to it.
        const QPoint at = zone->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        // sendEvent() delivers before it returns, so the accepted flag and the hover state can be
        // read on the next line.
        QApplication::sendEvent(zone, &enter);
        // A target that refuses the enter event gets no drop from Qt either, so the drop is not
        // sent and counts as refused.
        if (!enter.isAccepted())
            return {false, false};
        EXPECT_TRUE(zone->hover());
        QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(zone, &drop);
        EXPECT_FALSE(zone->hover());
        // The drop may return before its content is read. Waiting here lets callers look at the
        // drafts at once, and keeps the caller's mime data alive until the import is over.
        waitUntilDone();
        return {true, drop.isAccepted()};
    }

    // As a member of the derived class it is destroyed before the base fixture, and so before the
    // model it refers to.
    std::unique_ptr<MineImportView> view;
};

}

// Two decisions are tested apart: the enter event is judged by the kind of data on offer, the drop
// by whether something importable was found in it.
TEST_F(MineImportViewTest, DropZoneTakesImagesFilesAndRichTextButNotPlainText)
{
    show();
    const QString file = temp.filePath("party-time.png");
    writeAll(file, pngOf(50, 40));
    auto plain = std::make_unique<QMimeData>();
    // Holds an emoji on purpose: the refusal must come from the kind of data, not from a lack of
    // emoji.
    plain->setText(QStringLiteral("😀"));
    auto richNoEmoji = mimeOf("text/rtf", "{\\rtf1 hello}");
    richNoEmoji->setText(QStringLiteral("hello"));

    // Refers to the mime data without owning it; the unique_ptrs around it have to outlive the
    // table.
    struct Case {
        const char *what;
        const QMimeData &mime;
        bool taken, dropped;
        QString titles;
    };
    const auto html = mimeOf("text/html", "<img src='file:///etc/passwd'>");
    const auto files = filesMime({QUrl::fromLocalFile(file)});
    const auto png = mimeOf("image/png", pngOf(20, 20));
    const auto tiff = mimeOf("image/tiff", encoded(twoColourImage(9, 9), "tiff"));
    // Only the file has a name to make a title from: "party-time.png" loses its extension and its
    // hyphen becomes a space. Raw image data gives an empty title.
    const Case cases[] = {
        {"plain text alone is not taken", *plain, false, false, ""},
        {"HTML alone is not taken", *html, false, false, ""},
        {"rich text without emoji: nothing to import", *richNoEmoji, true, false, ""},
        {"an image file", *files, true, true, "party time"},
        {"PNG data", *png, true, true, ""},
        {"TIFF data", *tiff, true, true, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        model->receive({}); // a note that every drop replaces
        // Drafts pile up from case to case, so the check is on growth by one, not on a total.
        const qsizetype before = model->drafts().size();
        EXPECT_EQ(dragAndDrop(c.mime), std::make_pair(c.taken, c.dropped));
        // For data refused at the enter event the note is still the one set by receive({}) above.
        // The rich text got as far as the drop and has to end with that same note.
        if (c.dropped) {
            ASSERT_EQ(model->drafts().size(), before + 1);
            EXPECT_EQ(model->drafts().last().title, c.titles);
            EXPECT_EQ(model->note(), "");
        } else {
            EXPECT_EQ(model->drafts().size(), before);
            EXPECT_EQ(model->note(), MineImportModel::nothingToImportText());
        }
    }
}

// A drop of many files: the drop event reads none of them; twenty become
// drafts and the note says how many were left out.
TEST_F(MineImportViewTest, ADropOfManyFilesIsCappedAndReadInTheBackground)
{
    show();
    QList<QUrl> urls;
    // Two files more than the limit of twenty. The names run from f00 to f21, and each picture has
    // its own width, from 20 to 41.
    for (int i = 0; i < 22; ++i) {
        const QString file = temp.filePath(QStringLiteral("f%1.png").arg(i, 2, 10, QLatin1Char('0')));
        writeAll(file, pngOf(20 + i, 20));
        urls.append(QUrl::fromLocalFile(file));
    }
    const auto mime = filesMime(urls);
    auto *zone = view->dropZone();
    // Sent by hand and not through dragAndDrop(), which waits for the import to end: the state
    // right after the drop is what counts here.
    QDragEnterEvent enter(zone->rect().center(), Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(zone, &enter);
    QDropEvent drop(zone->rect().center(), Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(zone, &drop);
    EXPECT_TRUE(drop.isAccepted());
    // Checked before any waiting. Busy with no drafts yet means that the drop event left the
    // reading for later.
    EXPECT_TRUE(model->busy());
    EXPECT_TRUE(model->drafts().isEmpty());
    waitUntilDone();
    EXPECT_EQ(model->drafts().size(), 20);
    // The first twenty in the order of the drop are kept, f00 to f19; f20 and f21 are the two the
    // note counts.
    EXPECT_EQ(model->drafts().last().title, "f19");
    EXPECT_TRUE(showsText(QStringLiteral("2 left out: at most 20 items and 64 MB come in at once.")));
}

TEST_F(MineImportViewTest, DropZoneTakesTheAccentColourWhileADragIsOver)
{
    show();
    auto *zone = view->dropZone();
    // One point is sampled at rest, during the drag and after it, so a difference can come only
    // from the zone's state.
    const QPoint inside(12, zone->height() / 2);
    const QColor resting = zone->grab().toImage().pixelColor(inside);
    auto mime = mimeOf("image/png", pngOf(4, 4));
    QDragEnterEvent enter(zone->rect().center(), Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(zone, &enter);
    ASSERT_TRUE(zone->hover());
    const QColor hovering = zone->grab().toImage().pixelColor(inside);
    QDragLeaveEvent leave;
    QApplication::sendEvent(zone, &leave);
    EXPECT_FALSE(zone->hover());
    EXPECT_EQ(zone->grab().toImage().pixelColor(inside), resting);

    // The fill leans to the accent colour.
    const QColor accent = zone->palette().color(QPalette::Highlight);
    // Sum of the differences per channel: (10, 20, 30) against (13, 18, 30) gives 3 + 2 + 0 = 5.
    auto distance = [&](const QColor &c) {
        return std::abs(c.red() - accent.red()) + std::abs(c.green() - accent.green()) + std::abs(c.blue() - accent.blue());
    };
    // Asks for a lean towards the accent and not for an exact colour, so the strength of the tint
    // can change without breaking the test.
    EXPECT_LT(distance(hovering), distance(resting));
}

// The field acts as an inbox: plain letters stay in it, while an emoji or an image becomes a draft
// and empties it, letters included.
TEST_F(MineImportViewTest, EmojiFieldKeepsLettersAndTakesEmojiAndImages)
{
    show();
    EmojiField *field = view->emojiField();
    // The model keeps a pointer to the field of the view that is showing.
    EXPECT_EQ(model->emojiField, field);
    field->setFocus();
    QTest::keyClicks(field, "ab");
    settle();
    EXPECT_EQ(field->toPlainText(), "ab");
    EXPECT_TRUE(model->drafts().isEmpty());

    // An emoji after the letters: one draft, and the whole field cleared.
    field->textCursor().insertText(QStringLiteral("😀"));
    settle();
    EXPECT_EQ(draftTitles(), "grinning face");
    EXPECT_EQ(field->toPlainText(), "");

    // A pasted image: an unnamed draft, the field cleared.
    field->insertPlainText(QStringLiteral("x"));
    // The clipboard takes ownership of the mime data, hence release().
    QApplication::clipboard()->setMimeData(mimeOf("image/png", pngOf(30, 30)).release());
    field->paste();
    waitUntilDone();
    // Titles are joined with "|", so the trailing bar stands for the second draft and its empty
    // title.
    EXPECT_EQ(draftTitles(), "grinning face|");
    EXPECT_EQ(field->toPlainText(), "");

    // Pasted HTML arrives as its text only: no image, nothing loaded.
    auto html = std::make_unique<QMimeData>();
    html->setHtml(QStringLiteral("<b>bold</b><img src=\"file:///etc/hostname\">"));
    html->setText(QStringLiteral("bold"));
    QApplication::clipboard()->setMimeData(html.release());
    field->paste();
    settle();
    EXPECT_EQ(field->toPlainText(), "bold");
    // toPlainText() would not reveal an image tag kept in the document, so the HTML form is
    // checked too.
    EXPECT_FALSE(field->toHtml().contains(QLatin1String("<img")));
    EXPECT_EQ(model->drafts().size(), 2);

    // Clearing the field is no edit of the user's.
    model->receive({});
    field->clear();
    settle();
    // receive({}) put this note up. If clear() were taken for user input, the note would have been
    // replaced.
    EXPECT_EQ(model->note(), MineImportModel::nothingToImportText());
}

TEST_F(MineImportViewTest, EmojiPickerListsFiltersAndTypesIntoTheField)
{
    const QList<EmojiPopup::Entry> &entries = EmojiPopup::entries();
    // Gives an iterator, which may be end(); the lookup of 😀 is asserted before it is
    // dereferenced.
    auto find = [&](const QString &emoji) {
        return std::find_if(entries.begin(), entries.end(), [&](const auto &e) { return e.emoji == emoji; });
    };
    ASSERT_NE(find(QStringLiteral("😀")), entries.end());
    EXPECT_EQ(find(QStringLiteral("😀"))->name, "grinning face");
    EXPECT_NE(find(QStringLiteral("❤️")), entries.end()); // a text-default emoji, asked in emoji form
    EXPECT_EQ(find(QStringLiteral("🏽")), entries.end());  // a skin tone alone is no emoji
    EXPECT_EQ(find(QStringLiteral("©")), entries.end());
    // Case is ignored and each typed word may be the start of a word in the name: "Grin" fits
    // "grinning" and "FA" fits "face". "rinning" below starts in the middle of a word and fails.
    EXPECT_TRUE(EmojiPopup::matches(*find(QStringLiteral("😀")), QStringLiteral("Grin FA")));
    EXPECT_FALSE(EmojiPopup::matches(*find(QStringLiteral("😀")), QStringLiteral("rinning")));

    // Not in a window yet: the button does nothing.
    view = std::make_unique<MineImportView>(*model);
    // The view has been built but not shown at this point.
    view->openEmojiPicker();
    EXPECT_FALSE(view->findChild<EmojiPopup *>());

    show();
    button(QStringLiteral("Emoji picker"))->click();
    // A QPointer turns null when its object is deleted, which is how the test sees below that the
    // popup is gone and not merely hidden.
    QPointer<EmojiPopup> popup = view->findChild<EmojiPopup *>();
    ASSERT_TRUE(popup);
    EXPECT_TRUE(popup->isVisible());
    QTest::keyClicks(popup->filterField(), "grinning");
    ASSERT_TRUE(popup->list()->currentItem());
    EXPECT_EQ(popup->list()->currentItem()->text(), QStringLiteral("😀"));
    // The filter has already made the match the current item, so Return picks it. The emoji goes
    // through the field, which makes a draft of it and ends up empty.
    QTest::keyClick(popup->filterField(), Qt::Key_Return);
    settle();
    EXPECT_FALSE(popup);
    EXPECT_EQ(draftTitles(), "grinning face");
    EXPECT_EQ(view->emojiField()->toPlainText(), "");
}

TEST_F(MineImportViewTest, PasteButtonReadsTheClipboard)
{
    show();
    const QString file = temp.filePath("Cat.png");
    writeAll(file, pngOf(40, 40));
    QApplication::clipboard()->setMimeData(filesMime({QUrl::fromLocalFile(file)}).release());
    button(QStringLiteral("Paste Ctrl+V"))->click();
    // The clipboard is checked first, then the file is read off the GUI thread.
    EXPECT_TRUE(spinUntil([&] { return draftTitles() == "Cat"; })) << draftTitles().toStdString();

    QApplication::clipboard()->setText(QStringLiteral("no emoji here"));
    button(QStringLiteral("Paste Ctrl+V"))->click();
    // Spins because the answer does not come within the click: the clipboard is looked at first.
    EXPECT_TRUE(spinUntil([&] { return model->note() == MineImportModel::nothingToImportText(); }));
}

TEST_F(MineImportViewTest, DraftRowsEditSaveAndDiscard)
{
    show();
    // With no drafts the button is absent; it does not show a zero.
    EXPECT_FALSE(button(QStringLiteral("Save all (0)")));
    // Three different widths, so the three pictures differ.
    model->receive({ImportedItem::image(pngOf(20, 20), QStringLiteral("one")),
                    ImportedItem::image(pngOf(21, 20), QStringLiteral("two")),
                    ImportedItem::image(pngOf(22, 20), QStringLiteral("three"))});
    settle();
    ASSERT_TRUE(button(QStringLiteral("Save all (3)")));
    auto rows = view->findChildren<MineImportView::DraftRow *>();
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0]->titleField()->text(), "one");

    // Typing writes into the draft; Return saves it with those texts.
    rows[0]->titleField()->setFocus();
    rows[0]->titleField()->selectAll();
    // Real key clicks, because QLineEdit reports typing through textEdited, which setText() does
    // not emit. The selection made before lets "First" replace "one" instead of adding to it.
    QTest::keyClicks(rows[0]->titleField(), "First");
    EXPECT_EQ(model->drafts()[0].title, "First");
    QTest::keyClick(rows[0]->titleField(), Qt::Key_Return);
    waitUntilDone();
    EXPECT_EQ(model->saved().first().title, "First");
    // Saving one draft counts as one change.
    EXPECT_EQ(changes, 1);
    ASSERT_TRUE(button(QStringLiteral("Save all (2)")));
    EXPECT_TRUE(showsText("Saved."));

    // The remaining rows keep what was typed in them.
    rows = {};
    // The saved draft's row may still be a child of the view, so only visible rows are taken:
    // "two" and "three".
    for (auto *row : view->findChildren<MineImportView::DraftRow *>())
        if (row->isVisibleTo(view.get()))
            rows.append(row);
    ASSERT_EQ(rows.size(), 2);
    rows[1]->descriptionField()->setText("kept"); // not an edit: the model is not told
    // Drops "two". Discarding does not touch the library, so the next save brings the count of
    // changes to 2, not 3.
    rows[0]->discard();
    settle();
    EXPECT_EQ(draftTitles(), "three");
    button(QStringLiteral("Save all (1)"))->click();
    waitUntilDone();
    EXPECT_EQ(model->saved().size(), 2);
    EXPECT_EQ(changes, 2);
    EXPECT_FALSE(button(QStringLiteral("Save all (0)")));
}

// The drafts do not scroll: however many arrive at once, the window makes
// room for every row at its full height, and the saved list keeps its own.
TEST_F(MineImportViewTest, TheWindowGrowsToShowEveryDraftWhole)
{
    addToLibrary(pngOf(64, 64), QStringLiteral("saved"));
    // addToLibrary() writes to the library alone; the model has to be told.
    model->setSaved(library.list());
    show();
    // Room has to be made twice, for four rows and then for eight, the second time from a window
    // that has already grown.
    for (int arrival = 0; arrival < 2; ++arrival) {
        SCOPED_TRACE(arrival);
        QList<ImportedItem> items;
        for (int i = 0; i < 4; ++i)
            items.append(ImportedItem::image(pngOf(20 + i, 20 + arrival), QStringLiteral("draft")));
        model->receive(items);
        settle();
        const auto rows = view->findChildren<MineImportView::DraftRow *>();
        ASSERT_EQ(rows.size(), 4 * (arrival + 1));
        for (auto *row : rows) {
            EXPECT_TRUE(row->isVisible());
            EXPECT_GE(row->height(), 64); // the preview's side
        }
        auto *savedList = view->findChild<QScrollArea *>();
        ASSERT_TRUE(savedList);
        // The drafts may not take their room from the saved list by squeezing it below its
        // minimum.
        EXPECT_GE(savedList->height(), savedList->minimumHeight());
    }
}

// Room made for drafts is given back once they are saved; a height the user
// chose is kept.
TEST_F(MineImportViewTest, TheWindowShrinksBackOnceTheDraftsAreSaved)
{
    addToLibrary(pngOf(64, 64), QStringLiteral("saved"));
    model->setSaved(library.list());
    show();
    // The height with no drafts, which saving all of them has to restore exactly.
    const int resting = view->height();
    // The seed sets the picture height, so a second batch differs from the first.
    const auto arrive = [&](int count, int seed) {
        QList<ImportedItem> items;
        for (int i = 0; i < count; ++i)
            items.append(ImportedItem::image(pngOf(20 + i, 20 + seed), QStringLiteral("draft")));
        model->receive(items);
        settle();
    };
    arrive(6, 0);
    const int grown = view->height();
    // Asserted, since the shrinking checked below means nothing if the window did not grow.
    ASSERT_GT(grown, resting);

    model->save(model->drafts().first());
    waitUntilDone();
    // One of six drafts is gone: some of the room is given back at once, without waiting for the
    // last draft.
    EXPECT_LT(view->height(), grown);
    EXPECT_GE(view->height(), view->minimumHeight());
    model->saveAll();
    waitUntilDone();
    EXPECT_EQ(view->height(), resting);

    arrive(6, 1);
    // Stands for the user pulling the window 100 pixels taller than the drafts made it. From then
    // on that height wins over the resting one.
    view->resize(view->width(), view->height() + 100);
    settle();
    const int chosen = view->height();
    model->saveAll();
    waitUntilDone();
    EXPECT_EQ(view->height(), chosen);
}

TEST_F(MineImportViewTest, SavedRowsCommitTheirTextsAndDelete)
{
    addToLibrary(pngOf(64, 64), QStringLiteral("older"));
    addToLibrary(pngOf(65, 64), QStringLiteral("newer"));
    model->setSaved(library.list());
    show();
    EXPECT_TRUE(showsText(QStringLiteral("Saved (2)")));
    auto rows = savedRows();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_TRUE(rows[0]->hasThumbnail());

    // A cleared title keeps the stored one; the row shows what was typed.
    const MineLibrary::Item top = library.list().first();
    // Return in the description commits both fields, so this empty title is handed over too.
    rows[0]->titleField()->clear();
    rows[0]->descriptionField()->setText(QStringLiteral("a new description"));
    QTest::keyClick(rows[0]->descriptionField(), Qt::Key_Return);
    settle();
    EXPECT_EQ(library.list().first().title, top.title);
    EXPECT_EQ(library.list().first().description, "a new description");
    // The row was not rebuilt by its own commit: the same pointer is still in use and its title
    // still empty, although the library kept the old one.
    EXPECT_EQ(rows[0]->titleField()->text(), "");
    EXPECT_EQ(changes, 1);

    // A thumbnail that cannot be read shows empty; the row stays usable.
    for (const MineLibrary::Item &item : library.list())
        QFile::remove(library.thumbURL(item.id).toLocalFile());
    // Setting the list again makes the rows read their thumbnails anew, now that the files are
    // gone.
    model->setSaved(library.list());
    settle();
    rows = savedRows();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_FALSE(rows[1]->hasThumbnail());

    for (QPushButton *b : rows[0]->findChildren<QPushButton *>())
        if (b->text() == "Delete")
            b->click();
    settle();
    EXPECT_EQ(library.list().size(), 1);
    // One change for the edited texts and one for the deletion.
    EXPECT_EQ(changes, 2);
    rows = savedRows();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_TRUE(showsText(QStringLiteral("Saved (1)")));
}

// A saved list set from outside (the render mode sets its own) with an id
// that is none of the library's: its row reads, changes and deletes nothing.
TEST_F(MineImportViewTest, ARowWithAForgedIdTouchesNoFile)
{
    // A folder beside the library's items, holding files named as an item's would be. The forged
    // id points to it by stepping up one level.
    const QString victim = temp.filePath("victim");
    ASSERT_TRUE(QDir().mkpath(victim));
    writeAll(victim + "/thumb.png", pngOf(40, 40));
    writeAll(victim + "/meta.json", "precious");
    MineLibrary::Item forged;
    forged.id = QStringLiteral("../victim");
    forged.kind = QStringLiteral("image");
    forged.title = QStringLiteral("forged");
    model->setSaved({forged});
    show();
    auto rows = savedRows();
    // The model shows the list as it was given; an unknown id still gets a row.
    ASSERT_EQ(rows.size(), 1);
    EXPECT_FALSE(rows[0]->hasThumbnail());

    rows[0]->titleField()->setText(QStringLiteral("changed"));
    // Called directly, as setText() does not count as typing.
    rows[0]->commit();
    for (QPushButton *b : rows[0]->findChildren<QPushButton *>())
        if (b->text() == "Delete")
            b->click();
    settle();
    EXPECT_EQ(readAll(victim + "/meta.json"), "precious");
    EXPECT_TRUE(QFileInfo::exists(victim + "/thumb.png"));
    EXPECT_TRUE(model->saved().isEmpty()); // read again from the library
}

TEST_F(MineImportViewTest, DeleteAllAsksFirstAndKeepsTheDrafts)
{
    show();
    EXPECT_TRUE(showsText(QStringLiteral("Saved (0)")));
    // With nothing saved there is no button to click, and a hint takes the place of the list.
    EXPECT_FALSE(button(QStringLiteral("Delete all…")));
    EXPECT_TRUE(showsText(QStringLiteral("Nothing saved yet. Drop a Genmoji or an image above.")));

    addToLibrary(pngOf(64, 64), QStringLiteral("a"));
    addToLibrary(pngOf(65, 64), QStringLiteral("b"));
    model->setSaved(library.list());
    model->receive({ImportedItem::image(pngOf(20, 20), QStringLiteral("pending"))});
    settle();
    EXPECT_FALSE(showsText(QStringLiteral("Nothing saved yet. Drop a Genmoji or an image above.")));

    // Opens the question, answers it and waits. The text it expects names two items, so the
    // refusal has to be tested before the confirmation empties the library.
    auto answer = [&](bool confirm) {
        button(QStringLiteral("Delete all…"))->click();
        EXPECT_TRUE(view->confirmDeleteAll());
        // The click has returned with the box still open as a child of the view, which is what
        // lets the test press its buttons.
        auto *box = view->findChild<QMessageBox *>();
        ASSERT_TRUE(box);
        EXPECT_EQ(box->text(), "Delete all 2 items from Mine?");
        QAbstractButton *cancel = box->button(QMessageBox::Cancel);
        // Picks one button: without confirm the one that is Cancel, with confirm the one that is
        // not.
        for (QAbstractButton *b : box->buttons())
            if ((b == cancel) != confirm) {
                EXPECT_EQ(confirm, b->text() == "Delete all");
                b->click();
            }
        settle();
        EXPECT_FALSE(view->confirmDeleteAll());
    };
    answer(false);
    EXPECT_EQ(library.list().size(), 2);
    EXPECT_EQ(changes, 0);

    answer(true);
    EXPECT_TRUE(library.list().isEmpty());
    EXPECT_TRUE(model->saved().isEmpty());
    // Deleting both items at once is reported as a single change.
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(draftTitles(), "pending");
    EXPECT_TRUE(showsText(QStringLiteral("Saved (0)")));
    EXPECT_FALSE(button(QStringLiteral("Delete all…")));
}
