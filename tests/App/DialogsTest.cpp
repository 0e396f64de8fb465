/*
 * Drives the modal dialogs of QtDialogs from inside their own event loops. run() and choose()
 * block until the dialog closes, so each test first arms whenShown() with a callback that inspects
 * the dialog and closes it, and only then makes the blocking call. The answer is checked after
 * that call returns. Texts with quotes, ampersands and tags are used to prove that user data is
 * not read as markup.
 */
#include "App/Dialogs.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include "support/Files.h"
#include "support/Spin.h"

#include <functional>

namespace {

// Acts on the next modal dialog once it is up, from inside its event loop.
void whenShown(std::function<void(QDialog &)> act)
{
    // On the heap because it must outlive this function, which returns before the dialog exists.
    // The lambda holds its own copy of act for the same reason.
    auto *timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        // While no modal dialog is up the cast gives null, and the timer simply tries again 5 ms
        // later.
        if (auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
            // Stopped before act runs: act may spin the event loop, as the chooser test does, and
            // another tick would then start act a second time on the same dialog.
            timer->stop();
            // Deferred, since a direct delete would destroy the timer while its own signal is
            // still being delivered.
            timer->deleteLater();
            act(*dialog);
            // A failed check must not leave the test waiting on the dialog.
            if (dialog->isVisible()) {
                ADD_FAILURE() << "the dialog was left open";
                // Ends the nested loop so that the blocked run() or choose() returns. This is
                // reached, for example, when an ASSERT_ in act fails, because that leaves only the
                // lambda.
                dialog->done(-1);
            }
        }
    });
    timer->start(5);
}

QPushButton *button(QDialog &dialog, const QString &text)
{
    // Searches nested children too and matches the exact text. Callers that are not sure of the
    // button must check for null.
    for (QPushButton *b : dialog.findChildren<QPushButton *>())
        if (b->text() == text)
            return b;
    return nullptr;
}

// Every label showing data shows it as typed.
bool showsPlain(QDialog &dialog, const QString &text)
{
    // text() returns the source string even for a rich text label, so comparing it alone would not
    // notice a rendered "<b>". The format has to be checked as well, and hidden labels don't
    // count.
    for (QLabel *label : dialog.findChildren<QLabel *>())
        if (label->text() == text && label->textFormat() == Qt::PlainText && label->isVisible())
            return true;
    return false;
}

void pressEscape(QDialog &dialog)
{
    // sendEvent delivers the key at once to the dialog itself, whichever widget has the focus.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&dialog, &press);
}

const QString kMessage = QStringLiteral("Delete \"Tom & <b>Jerry</b>\"?");
const QString kInformative = QStringLiteral("Not deleted: <i>server</i> said &amp; no");

}

TEST(QtDialogsTest, AlertsArePlainTextAndTheFirstButtonIsTheDefault)
{
    QtDialogs dialogs;
    const Dialogs::Alert alert(kMessage, kInformative, {"Delete", "Cancel"});
    // Shows that the callback got past its ASSERT_, which would otherwise return from the lambda
    // early.
    bool checked = false;
    whenShown([&](QDialog &dialog) {
        EXPECT_TRUE(showsPlain(dialog, kMessage + "\n\n" + kInformative));
        auto &box = static_cast<QMessageBox &>(dialog);
        ASSERT_NE(box.defaultButton(), nullptr);
        EXPECT_EQ(box.defaultButton()->text(), "Delete");
        EXPECT_EQ(box.escapeButton(), button(dialog, "Cancel"));
        checked = true;
        button(dialog, "Delete")->click();
    });
    // The answer is the index in the alert's button list: "Delete" is 0 and "Cancel" is 1, so
    // Escape below gives 1.
    EXPECT_EQ(dialogs.run(alert).button, 0);
    EXPECT_TRUE(checked);

    whenShown([](QDialog &dialog) { pressEscape(dialog); });
    EXPECT_EQ(dialogs.run(alert).button, 1);

    // No buttons named: one "OK".
    whenShown([](QDialog &dialog) {
        ASSERT_NE(button(dialog, "OK"), nullptr);
        button(dialog, "OK")->click();
    });
    EXPECT_EQ(dialogs.run(Dialogs::Alert("No images found")).button, 0);
}

TEST(QtDialogsTest, TheNameDialogHasA300PixelFieldAndAnswersWithItsText)
{
    QtDialogs dialogs;
    Dialogs::Alert alert("Import 3 images", "Collection name:", {"Import", "Cancel"});
    alert.field = "Tom & <b>Jerry</b>";
    whenShown([](QDialog &dialog) {
        EXPECT_TRUE(showsPlain(dialog, "Import 3 images"));
        EXPECT_TRUE(showsPlain(dialog, "Collection name:"));
        auto *field = dialog.findChild<QLineEdit *>();
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->width(), 300);
        EXPECT_EQ(field->text(), "Tom & <b>Jerry</b>");
        EXPECT_TRUE(button(dialog, "Import")->isDefault());
        EXPECT_FALSE(button(dialog, "Cancel")->isDefault());
        // The spaces are there to show that the dialog hands back the text untrimmed.
        field->setText("  Holiday ");
        button(dialog, "Import")->click();
    });
    const Dialogs::Answer answer = dialogs.run(alert);
    EXPECT_EQ(answer.button, 0);
    EXPECT_EQ(answer.field, "  Holiday ");

    whenShown([](QDialog &dialog) { pressEscape(dialog); });
    EXPECT_EQ(dialogs.run(alert).button, 1);
}

TEST(QtDialogsTest, TheChooserOffersImagesOrAFolder)
{
    QtDialogs dialogs;
    QTemporaryDir dir;
    QStringList images;
    for (const char *name : {"a.png", "b.JPG"}) {
        // Appended in name order, so the list can be compared with the sorted choice below. The
        // upper-case suffix checks that filtering accepts "b.JPG" when "jpg" is asked for.
        images << dir.filePath(name);
        QImage(40, 40, QImage::Format_RGB32).save(images.last(), "PNG");
    }
    writeAll(dir.filePath("notes.txt"), "not an image");

    // Ctrl+A selects every image, as the import says, and Return takes them.
    whenShown([&](QDialog &dialog) {
        auto &chooser = static_cast<QFileDialog &>(dialog);
        EXPECT_EQ(chooser.fileMode(), QFileDialog::ExistingFiles);
        EXPECT_EQ(chooser.labelText(QFileDialog::Accept), "Import");
        EXPECT_TRUE(chooser.nameFilters().value(0).contains("*.png *.PNG"));
        chooser.setDirectory(dir.path());
        // The folder is listed asynchronously. The keys below go to the focused widget, so wait
        // until that is the file view and it shows exactly two rows: both images, without
        // notes.txt.
        ASSERT_TRUE(spinUntil([&] {
            auto *view = qobject_cast<QAbstractItemView *>(QApplication::focusWidget());
            return view && view->model()->rowCount(view->rootIndex()) == 2;
        }));
        QKeyEvent selectAll(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier, "a");
        QApplication::sendEvent(QApplication::focusWidget(), &selectAll);
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "\r");
        QApplication::sendEvent(QApplication::focusWidget(), &enter);
    });
    QStringList chosen = dialogs.choose(Dialogs::Choose::images, "Import", {"jpg", "png"});
    // The order of a multiple selection is not part of the check.
    chosen.sort();
    EXPECT_EQ(chosen, images);

    whenShown([&](QDialog &dialog) {
        auto &chooser = static_cast<QFileDialog &>(dialog);
        EXPECT_EQ(chooser.fileMode(), QFileDialog::Directory);
        chooser.reject();
    });
    EXPECT_TRUE(dialogs.choose(Dialogs::Choose::folder, "Import", {"png"}).isEmpty());
}
