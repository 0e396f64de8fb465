// The tray menu of the running program: what its items do to the settings,
// the login item and the user's data.
#include "App/AppDelegate.h"

#include "Debug/DebugFlags.h"
#include "Debug/Metrics.h"
#include "Insert/Toast.h"
#include "Panel/PanelController.h"
#include "Platform/Defaults.h"
#include "Platform/Environment.h"
#include "Platform/Paths.h"
#include "UI/Windows/AccessibilityGuide.h"
#include "support/ClosedPort.h"
#include "support/Events.h"
#include "support/FakeServer.h"
#include "support/Files.h"
#include "support/FreshStart.h"
#include "support/Spin.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QMenu>
#include <QMessageBox>
#include <QSystemTrayIcon>
#include <QTimer>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace {

// Launches the whole program and works its tray menu through QAction, without a mouse or a visible
// popup. Each lookup brings the menu up to date first, so checks see what a user would see on
// opening it next.
class MenuActionsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        returningStart();
        // An entry left by an earlier test would make "Launch at login" start out switched on.
        QDir(Paths::autostart()).removeRecursively();
        // No tagging server: imported images stay untagged, without retries.
        Environment::setForTesting(QHash<QString, QString>{{"MEME_SERVER", server.url().toString()},
                                                            {"MEME_API", closedPortUrl()},
                                                            {"MEME_TAG_RETRY_DELAY", "0"},
                                                            {"MEME_DEBUG", "1"}});
        delegate = std::make_unique<AppDelegate>(QStringList{"quodlin"});
        delegate->applicationDidFinishLaunching();
        // Connected after the launch, so announcements made during start-up are not counted.
        connect();
    }
    void TearDown() override
    {
        // The notifier is shared and the lambda captures this fixture without a context object, so
        // Qt would not drop the connection by itself. Left connected, a later announcement would
        // write into a destroyed fixture.
        QObject::disconnect(announcement);
        delegate.reset();
        Environment::setForTesting(std::nullopt);
    }

    void connect()
    {
        announcement = QObject::connect(&DebugFlags::notifier(), &DebugFlags::Notifier::DebugFlagsDidChange,
                                        [this] { ++announced; });
    }

    // The menu as it opens now.
    QMenu &opened()
    {
        QMenu *menu = delegate->statusItem()->contextMenu();
        // Emitted by hand because the menu is filled on this signal; nothing is shown on screen.
        // Fetch actions anew after each change instead of keeping pointers from an earlier
        // opening.
        emit menu->aboutToShow();
        return *menu;
    }

    // The item at the end of a path of titles, in the menu as it opens now.
    QAction *item(const QStringList &path)
    {
        QMenu *menu = &opened();
        // Each title but the last leads into a submenu. {"Debug / A-B tests", "Drag payload", "A:
        // file URL only"} descends twice and returns the action found in the third round.
        for (qsizetype i = 0; i < path.size(); ++i) {
            QAction *found = nullptr;
            for (QAction *a : menu->actions())
                if (a->text() == path[i])
                    found = a;
            // Reports the missing title and returns null, on which choose() does nothing.
            if (!found) {
                ADD_FAILURE() << "no item " << path[i].toStdString();
                return nullptr;
            }
            if (i + 1 == path.size())
                return found;
            menu = found->menu();
        }
        // Reached only with an empty path.
        return nullptr;
    }

    void choose(const QStringList &path)
    {
        // trigger() runs the handler before it returns. If the handler opens a modal dialog, this
        // blocks until the dialog closes, so the answer must be arranged beforehand.
        if (QAction *a = item(path))
            a->trigger();
    }

    // Answers the next modal message box with the button of this title, and
    // keeps its text.
    void answerNextAlert(const QString &button)
    {
        // Fires once an event loop runs, which is the alert's own loop while choose() is blocked
        // in it. Call this directly before the choice that opens the alert.
        QTimer::singleShot(0, [this, button] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            ASSERT_TRUE(box);
            // Kept so the test can check the wording after choose() has returned and the box is
            // gone.
            alertText = box->text();
            for (QAbstractButton *b : box->buttons())
                if (b->text() == button)
                    return b->click();
            // Reached only if no title matched, since the loop returns after its click. The box
            // then stays open and choose() stays blocked.
            ADD_FAILURE() << "no button " << button.toStdString();
        });
    }

    FakeServer server;
    std::unique_ptr<AppDelegate> delegate;
    QMetaObject::Connection announcement;
    int announced = 0;
    QString alertText;
};

}

TEST_F(MenuActionsTest, EachToggleChosenTwiceComesBackAndAnnouncesBothTimes)
{
    // Each reader asks DebugFlags directly, so the stored value is checked apart from the menu's
    // check mark.
    const struct {
        QStringList path;
        bool (*read)();
    } toggles[] = {
        {{"Share anonymous usage (query → pick)"}, DebugFlags::shareUsage},
        {{"Debug / A-B tests", "10,000-item stress index"}, DebugFlags::stressIndex},
        {{"Debug / A-B tests", "Activating panel (A/B)"}, DebugFlags::activatingMode},
        {{"Debug / A-B tests", "Semantic (hybrid) cloud search"}, DebugFlags::semanticSearch},
    };
    for (const auto &t : toggles) {
        SCOPED_TRACE(t.path.last().toStdString());
        // The counter is shared by the whole loop, and each toggle must account for exactly two
        // announcements.
        announced = 0;
        choose(t.path);
        // The first choice has to switch the flag on, so this also relies on every toggle starting
        // out off.
        EXPECT_TRUE(t.read());
        EXPECT_TRUE(item(t.path)->isChecked());
        choose(t.path);
        EXPECT_FALSE(t.read());
        EXPECT_FALSE(item(t.path)->isChecked());
        EXPECT_EQ(announced, 2);
    }
}

TEST_F(MenuActionsTest, ChosenValuesAreStoredAnnouncedAndMarkedAtTheNextOpening)
{
    choose({"Hotkey", "Super+Shift+M"});
    EXPECT_EQ(Defaults::standard().value("hotKeyCode").toInteger(), 46);
    EXPECT_EQ(Defaults::standard().value("hotKeyMods").toInteger(), 0x0300);
    EXPECT_EQ(Defaults::standard().value("hotKeyLabel").toString(), "Super+Shift+M");
    // Three settings are written for one hotkey, yet they are announced once.
    EXPECT_EQ(announced, 1);
    EXPECT_EQ(opened().actions().first()->text(), "Show Picker (Super+Shift+M)");

    choose({"Debug / A-B tests", "Drag payload", "A: file URL only"});
    choose({"Debug / A-B tests", "Paste payload", "JPEG only (smallest, fastest)"});
    choose({"Debug / A-B tests", "Clipboard restore delay", "1000 ms"});
    EXPECT_EQ(Defaults::standard().value("dragPayload").toString(), "a");
    EXPECT_EQ(Defaults::standard().value("pastePayload").toString(), "jpegOnly");
    EXPECT_EQ(Defaults::standard().value("restoreDelayMs").toInteger(), 1000);
    // One for the hotkey and one for each of the three choices above.
    EXPECT_EQ(announced, 4);
    EXPECT_TRUE(item({"Debug / A-B tests", "Drag payload", "A: file URL only"})->isChecked());
    EXPECT_TRUE(item({"Debug / A-B tests", "Paste payload", "JPEG only (smallest, fastest)"})->isChecked());
    EXPECT_TRUE(item({"Debug / A-B tests", "Clipboard restore delay", "1000 ms"})->isChecked());
}

TEST_F(MenuActionsTest, ACacheLimitIsStoredAndTheCacheTrimmedToItAtOnce)
{
    const QString full = delegate->store().cacheDir();
    for (const char *name : {"old", "older"}) {
        QFile file(full + "/" + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Two files of 60,000,000 bytes make 120,000,000, above the limit of 100,000,000. Removing
        // one leaves 60,000,000, so exactly one file must remain.
        ASSERT_TRUE(file.resize(60'000'000)); // sparse: nothing is written
        ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTimeUtc().addDays(-1), QFileDevice::FileModificationTime));
    }
    // An empty block run with sync() serves to wait for conversion work queued earlier, so that it
    // doesn't mix with what is measured next.
    delegate->store().convertQueue().sync([] {});
    // Drops what start-up logged, so the single "cache_trimmed" event below belongs to this
    // choice.
    QFile::remove(Metrics::url());

    choose({"Image cache limit", "100 MB"});
    EXPECT_EQ(Defaults::standard().value("cacheMB").toInteger(), 100);
    EXPECT_EQ(announced, 1);
    // Trimming goes through the same queue; wait for it before reading the log and the folder.
    delegate->store().convertQueue().sync([] {});
    const auto trimmed = loggedEvents("cache_trimmed");
    ASSERT_EQ(trimmed.size(), 1);
    // The menu counts in decimal megabytes: 100 MB is stored as 100 and applied as 100 × 1,000,000
    // bytes.
    EXPECT_EQ(trimmed[0]["cap"].toInteger(), 100'000'000);
    EXPECT_EQ(QDir(full).entryList(QDir::Files).size(), 1);
    EXPECT_TRUE(item({"Image cache limit", "100 MB"})->isChecked());
}

TEST_F(MenuActionsTest, LaunchAtLoginFollowsTheAutostartEntryAndSaysWhenItCannot)
{
    const QString entry = delegate->loginItem().file();
    EXPECT_EQ(entry, Paths::autostart() + "/" + Paths::appId() + ".desktop");
    EXPECT_FALSE(item({"Launch at login"})->isChecked());
    choose({"Launch at login"});
    EXPECT_TRUE(QFile::exists(entry));
    EXPECT_TRUE(item({"Launch at login"})->isChecked());
    // The path is quoted so that one with spaces stays a single word, and the line break right
    // after the quote shows that no arguments follow.
    EXPECT_TRUE(readAll(entry).contains("Exec=\"" + QCoreApplication::applicationFilePath().toUtf8() + "\"\n"));

    // Switched off by the session's own settings: the menu shows it off, and
    // choosing it writes a working entry again.
    writeAll(entry, "[Desktop Entry]\nExec=/x\nHidden=true\n");
    EXPECT_FALSE(item({"Launch at login"})->isChecked());
    // The entry exists but is hidden, so this choice must switch it on and not delete the file.
    // The next choice, from the on state, removes it.
    choose({"Launch at login"});
    EXPECT_TRUE(item({"Launch at login"})->isChecked());
    choose({"Launch at login"});
    EXPECT_FALSE(QFile::exists(entry));
    // No failure toast so far, so the one expected below comes from the blocked path.
    EXPECT_FALSE(Toast::currentText().startsWith("Launch at login"));

    // A folder where the file should go: nothing written, and a toast.
    ASSERT_TRUE(QDir().mkpath(entry + "/blocked"));
    // The entry's path is now a directory with a child in it, so it can neither be opened for
    // writing nor removed like a file.
    choose({"Launch at login"});
    EXPECT_TRUE(Toast::currentText().startsWith("Launch at login failed: ")) << Toast::currentText().toStdString();
    EXPECT_FALSE(item({"Launch at login"})->isChecked());
}

TEST_F(MenuActionsTest, ClearingTheHistoryAsksFirstAndKeepsTheFavorites)
{
    UserData &data = delegate->userData();
    data.recordPick("m1", "cat");
    data.toggleFavorite("m2");
    PickerModel &model = delegate->controller()->model();

    answerNextAlert("Cancel");
    choose({"Clear recent and most used…"});
    EXPECT_TRUE(alertText.startsWith("Clear recent and most used?")) << alertText.toStdString();
    // Cancel must leave the history as it was.
    EXPECT_EQ(data.recents(), QStringList{"m1"});

    // Set away from 60 so that the last check can tell whether clearing puts the model's window
    // back.
    model.setWindow(180);
    answerNextAlert("Clear");
    choose({"Clear recent and most used…"});
    EXPECT_TRUE(data.recents().isEmpty());
    EXPECT_TRUE(data.picks().isEmpty());
    EXPECT_EQ(data.favorites(), QStringList{"m2"});
    EXPECT_EQ(model.window(), 60);
}

TEST_F(MenuActionsTest, TheLastPicksAreOnDiskWhenTheProgramEnds)
{
    delegate->userData().recordPick("m1", "cat");
    // Taken now, because userData() can't be reached once the delegate is destroyed.
    const QString file = delegate->userData().file();
    choose({"Quit"});
    // The file is read only after the delegate is gone, so the pick must have been written by
    // then. TearDown's own reset() finds an empty pointer and does nothing.
    delegate.reset();
    const QByteArray bytes = readAll(file);
    // The last argument turns exceptions off: broken or partly written JSON gives a discarded
    // value, which fails is_object() and prints the bytes.
    const auto doc = nlohmann::json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    ASSERT_TRUE(doc.is_object()) << bytes.toStdString();
    EXPECT_EQ(doc["recents"], nlohmann::json({"m1"}));
}

TEST_F(MenuActionsTest, ThePanelsMenuButtonOpensTheSameMenuAndTheCommandsAreWired)
{
    QMenu *menu = delegate->statusItem()->contextMenu();
    // Emptied first, so items seen after the button is used must have been filled in by that
    // opening.
    menu->clear();
    delegate->controller()->model().onShowMenu();
    // The popup may come up only after onShowMenu() has returned.
    ASSERT_TRUE(spinUntil([&] { return menu->isVisible(); }));
    EXPECT_EQ(menu->actions().first()->text(), "Show Picker (Ctrl+M)");
    menu->hide();

    // Only the question is checked; Cancel keeps the deletion from going ahead.
    answerNextAlert("Cancel");
    choose({"Delete my data on our server…"});
    EXPECT_TRUE(alertText.startsWith("Delete my data on our server?")) << alertText.toStdString();

    choose({"Take the tour…"});
    EXPECT_TRUE(delegate->controller()->isVisible());
    EXPECT_TRUE(delegate->controller()->model().tourStep().has_value());

    choose({"Welcome / setup…"});
    ASSERT_TRUE(delegate->onboarding().window());
    EXPECT_TRUE(delegate->onboarding().window()->isVisible());

    // Offscreen there is no pasting for the user, so the guide opens.
    choose({"Grant Accessibility (needed for paste)…"});
    ASSERT_TRUE(AccessibilityGuide::window());
    EXPECT_TRUE(AccessibilityGuide::window()->isVisible());
    // This fixture's TearDown doesn't remove the guide, so it is closed here.
    AccessibilityGuide::window()->close();
}

TEST_F(MenuActionsTest, ImportedCollectionsAreReadFromDiskAtEachOpeningAndReachTheCommands)
{
    // Without collections the submenu is left out altogether, not shown empty.
    for (QAction *a : opened().actions())
        EXPECT_NE(a->text(), "My collections");

    QTemporaryDir files;
    for (int i = 0; i < 2; ++i) {
        QImage image(48, 40, QImage::Format_RGB32);
        // The red part is 0 for one image and 40 for the other, so the two files differ in
        // content.
        image.fill(QColor(i * 40, 100, 200));
        ASSERT_TRUE(image.save(files.filePath(QStringLiteral("img%1.png").arg(i))));
    }
    // A second object beside the program's own. Its import can show up in the menu only if the
    // menu reads the folder again.
    UserCollections collections; // the program's folder, written behind its back
    // The plan supplies just the file list; the collection gets its name from the second argument,
    // not from "Cats".
    collections.importCollection({"Cats", UserCollections::plan(files.path()).first().files}, "Cats & Dogs", {});
    // Qt menus take a single "&" as a shortcut mark, so the name's ampersand is doubled. Both
    // images count as untagged because the tagging address is a closed port.
    const QString title = "Cats && Dogs (2) · 2 not tagged";
    QAction *holder = item({"My collections", title});
    ASSERT_TRUE(holder);
    EXPECT_FALSE(holder->icon().isNull());
    EXPECT_TRUE(item({"My collections", "Retry tagging"}));

    // Rename… asks with the current name and renames.
    QTimer::singleShot(0, [] {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        ASSERT_TRUE(dialog);
        auto *field = dialog->findChild<QLineEdit *>();
        ASSERT_TRUE(field);
        EXPECT_EQ(field->text(), "Cats & Dogs");
        field->setText("  Pets ");
        for (QPushButton *b : dialog->findChildren<QPushButton *>())
            if (b->text() == "Rename")
                return b->click();
        ADD_FAILURE() << "no Rename button";
    });
    choose({"My collections", title, "Rename…"});
    // The dialog returns the spaces as typed, so the rename itself trims "  Pets " to "Pets".
    // Reading it through the second object shows that the new name reached the folder. value(0)
    // gives an empty entry if the list is empty, so the check fails without a crash.
    EXPECT_EQ(collections.list().value(0).name, "Pets");
    EXPECT_TRUE(item({"My collections", "Pets (2) · 2 not tagged"}));
}
