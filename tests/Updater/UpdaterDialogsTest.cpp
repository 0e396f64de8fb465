/*
 * Opens the update dialogs for real and answers them from inside their own modal loops, then
 * checks the wording and the answer passed back. Each test calls whenShown before the dialog call,
 * because the checks right after that call rely on the box having been shown and closed by then.
 */
#include "App/UpdaterDialogs.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Acts on the dialog once it runs modally, and keeps what it showed.
struct DialogSeen {
    QString text;
    bool plain = false; // every label of the dialog shows plain text
};

void whenShown(DialogSeen &seen, const std::function<void(QMessageBox &)> &act)
{
    // The zero timer waits for an event loop, here the one the modal box starts, so the box is
    // already up when looked up. seen is held by reference and must outlive the dialog call; act
    // is copied.
    QTimer::singleShot(0, [&seen, act] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        ASSERT_TRUE(box);
        seen = {box->text(), true};
        // One non-empty label in any other text format, auto-detection included, turns plain false
        // for good.
        for (const QLabel *label : box->findChildren<QLabel *>())
            seen.plain = seen.plain && (label->text().isEmpty() || label->textFormat() == Qt::PlainText);
        act(*box);
    });
}

void click(QMessageBox &box, const QString &title)
{
    for (QAbstractButton *button : box.buttons())
        if (button->text() == title)
            return button->click();
    ADD_FAILURE() << "no button " << title.toStdString();
}

}

TEST(UpdaterDialogs, AnOfferedUpdateIsInstalledOnlyWhenTheUserSaysSo)
{
    UpdaterDialogs dialogs;
    struct Case {
        const char *what;
        std::function<void(QMessageBox &)> act;
        bool install;
    };
    const Case cases[] = {
        {"install now", [](QMessageBox &box) { click(box, QStringLiteral("Install Now")); }, true},
        {"later", [](QMessageBox &box) { click(box, QStringLiteral("Later")); }, false},
        {"closed", [](QMessageBox &box) { box.reject(); }, false},
    };
    for (const Case &c : cases) {
        DialogSeen seen;
        // Starts empty, so a callback that never ran is not mistaken for the answer false.
        std::optional<bool> answer;
        whenShown(seen, c.act);
        dialogs.showUpdateFound(QStringLiteral("0.2.0"), [&](bool install) { answer = install; });
        EXPECT_EQ(answer, c.install) << c.what;
        EXPECT_TRUE(seen.text.startsWith(QStringLiteral("Gorvane 0.2.0 is available.\n\n"))) << c.what;
    }
}

TEST(UpdaterDialogs, FailuresAndUpToDateSayItInPlainText)
{
    UpdaterDialogs dialogs;
    DialogSeen seen;
    whenShown(seen, [](QMessageBox &box) { box.accept(); });
    // The tags must come back as typed characters, not as bold text.
    dialogs.showFailure(QStringLiteral("The update server answered <b>502</b>."));
    EXPECT_EQ(seen.text, QStringLiteral("Gorvane could not update.\n\nThe update server answered <b>502</b>."));
    EXPECT_TRUE(seen.plain);

    whenShown(seen, [](QMessageBox &box) { box.accept(); });
    dialogs.showUpToDate(QStringLiteral("0.1.0"));
    EXPECT_EQ(seen.text, QStringLiteral("You're up to date.\n\nGorvane 0.1.0 is the newest version."));
    EXPECT_TRUE(seen.plain);
}
