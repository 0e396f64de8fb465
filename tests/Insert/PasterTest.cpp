/*
 * Runs a Paster against an in-memory clipboard, a fake store and a fake desktop, and checks what
 * the target could fetch, what the clipboard holds afterwards and what was logged. A paste is
 * asynchronous: the image is prepared on another thread, the panel hides, the user's clipboard is
 * read and replaced, Ctrl+V is sent, and the old content is put back or the meme is kept. Tests
 * therefore run the event loop until the "paste" event, the last one logged, or until a toast when
 * the paste fails. Polling the log empties it, so the events are gathered in a vector that must be
 * cleared before another paste.
 */
#include "Insert/Paster.h"

#include "Fakes.h"
#include "support/Spin.h"

#include "Platform/SystemLog.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// The toast expected in the cases where the meme stays on the clipboard and the user has to paste
// it.
const QString pressV = "Copied. Press Ctrl+V where you want it.";
// The second value is the process id, the one RestoreRules varies against our own; the first can
// differ between windows of one program.
const RunningApp target{7, 4242, "Target"};

class PasterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // These flags are static and keep what an earlier test set. The zero delay keeps the tests
        // short.
        DebugFlags::setPastePayload(PastePayload::pngOnly);
        DebugFlags::setActivatingMode(false);
        DebugFlags::setRestoreDelayMs(0);
        takeEvents();
        desktop.front = target;
        // The one write made before a paste, which is why a clipboard left alone still has a
        // change count of 1.
        desktop.board.writeObjects({userItem});
        // No such file needs to exist: for an image without a caption the PNG and TIFF bytes are
        // looked up by id.
        store.cached["m1"] = QUrl::fromLocalFile("/cache/m1.jpg");
        store.png["m1"] = "PNG-m1";
        store.tiff["m1"] = "TIFF-m1";
    }

    // Pastes and runs the event loop until the paste's last event is logged.
    void paste(const Meme &meme, bool panelClosed = false, bool captioned = false, const QUrl &file = {})
    {
        // Without a file the meme must be in store.cached, as the optional is dereferenced
        // unchecked. The target is whatever is frontmost at the call.
        paster.paste(meme, file.isEmpty() ? *store.cachedFullURL(meme) : file, true, captioned, desktop.front,
                     [this] { ++hides; }, panelClosed);
        // takeEvents() deletes the log it reads, so each poll adds to events. If events still
        // ended in an older "paste", this would be true at once, before the new paste is done.
        ASSERT_TRUE(spinUntil([this] {
            for (const auto &e : takeEvents())
                events.push_back(e);
            return !events.empty() && events.back()["event"] == "paste";
        }));
    }

    // Gives the first match, so events left from an earlier paste would hide the newer ones. An
    // empty object means the event was not logged.
    QJsonObject event(const QString &name) const
    {
        for (const auto &e : events)
            if (e["event"] == name)
                return e;
        return {};
    }

    PasteboardItem userItem = itemOf({{"text/plain", "the user's text"}});
    FakeStore store;
    FakeDesktop desktop;
    Paster paster{store, desktop};
    int hides = 0;
    std::vector<QJsonObject> events;
};

}

TEST_F(PasterTest, PastesLogsAndPutsTheUsersClipboardBack)
{
    QByteArray atCtrlV;
    // Sampled at the key press, because by the time paste() returns the user's own item is back on
    // the clipboard.
    desktop.onCtrlV = [&] { atCtrlV = desktop.board.data(0, "image/png"); };
    paste(testMeme("m1"));
    EXPECT_EQ(atCtrlV, "PNG-m1");
    EXPECT_EQ(desktop.ctrlVs, 1);
    EXPECT_EQ(hides, 1);
    EXPECT_TRUE(desktop.toasts.empty());
    EXPECT_EQ(desktop.board.items(), QList<PasteboardItem>{userItem});

    const QJsonObject insert = event("insert");
    EXPECT_EQ(insert, (QJsonObject{{"event", "insert"}, {"t", insert["t"]}, {"method", "paste"}, {"id", "m1"},
                                   {"source", "library"}, {"cached", true}, {"payload", "pngOnly"},
                                   {"target", "Target"}, {"trusted", true}, {"captioned", false}}));
    const QJsonObject done = event("paste");
    // The whole object is compared, so a restored paste must also carry no reason key.
    EXPECT_EQ(done, (QJsonObject{{"event", "paste"}, {"t", done["t"]}, {"id", "m1"}, {"restore_ms", 0},
                                 {"clipboard_restored", true}, {"target", "Target"}}));
    EXPECT_TRUE(event("activation_check").isEmpty());
}

TEST_F(PasterTest, RestoreRules)
{
    // Used as an index into expected[] below, so the two must keep the same order.
    enum After { user, meme, other, empty };
    struct Case
    {
        const char *name;
        Accessibility::Focus focus = Accessibility::Focus::textField;
        bool otherWrites = false, panelClosed = false, secret = false;
        // The paste is always aimed at target; this is the window found in front when the key is
        // due. The same process id is enough, so window 99 of process 4242 still gets Ctrl+V, and
        // so does our own process, while process 777 does not.
        std::optional<RunningApp> frontAtCtrlV = target;
        After after;
        bool restored;
        QString reason = {};
        // One key press is the default, so the cases without a text field and with a password do
        // send Ctrl+V; they differ only in what happens to the clipboard afterwards.
        int ctrlVs = 1;
        bool toast = false;
    };
    const RunningApp elsewhere{9, 777, "Other"};
    const RunningApp ours{11, QCoreApplication::applicationPid(), "quodlin"};
    const Case cases[] = {
        {.name = "text field", .after = user, .restored = true},
        {.name = "focus unknown", .focus = Accessibility::Focus::unknown, .after = user, .restored = true},
        {.name = "no text field", .focus = Accessibility::Focus::notTextField, .after = meme, .restored = false,
         .reason = "no text field has focus: meme kept on the clipboard", .toast = true},
        {.name = "changed meanwhile", .otherWrites = true, .after = other, .restored = false,
         .reason = "clipboard changed by someone else"},
        {.name = "panel closed first", .panelClosed = true, .after = meme, .restored = false,
         .reason = "panel closed before the image arrived: meme kept on the clipboard", .ctrlVs = 0, .toast = true},
        {.name = "target left", .frontAtCtrlV = elsewhere, .after = meme, .restored = false,
         .reason = "target is no longer the active window: meme kept on the clipboard", .ctrlVs = 0, .toast = true},
        {.name = "our window active", .frontAtCtrlV = ours, .after = user, .restored = true},
        {.name = "another window of the target", .frontAtCtrlV = RunningApp{99, 4242, "Target"}, .after = user,
         .restored = true},
        {.name = "secret", .secret = true, .after = empty, .restored = false,
         .reason = "the clipboard held a password: cleared, not restored"},
    };
    const PasteboardItem otherItem = itemOf({{"text/plain", "someone else"}});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A desktop and a Paster per case, so counts, toasts and clipboard content start fresh.
        // The Paster is declared second and so is destroyed before the desktop it refers to.
        FakeDesktop d;
        d.front = c.frontAtCtrlV;
        d.focused = c.focus;
        // The hint entry beside the text is what marks the content as a password.
        d.board.writeObjects({c.secret ? itemOf({{"text/plain", "pw"}, {"x-kde-passwordManagerHint", "secret"}})
                                       : userItem});
        if (c.otherWrites)
            d.onCtrlV = [&] {
                // Replaces the meme after it was written and before the restore, as another
                // program copying something would; the newer content must win.
                d.board.clearContents();
                d.board.writeObjects({otherItem});
            };
        Paster p(store, d);
        // Drops the last case's events, both those gathered and those still in the log.
        events.clear();
        takeEvents();
        p.paste(testMeme("m1"), *store.cachedFullURL(testMeme("m1")), false, false, target, [] {}, c.panelClosed);
        ASSERT_TRUE(spinUntil([&] {
            for (const auto &e : takeEvents())
                events.push_back(e);
            return !events.empty() && events.back()["event"] == "paste";
        }));
        const QList<PasteboardItem> expected[] = {{userItem}, {itemOf({{"image/png", "PNG-m1"}})}, {otherItem}, {}};
        EXPECT_EQ(d.board.items(), expected[c.after]);
        const QJsonObject done = event("paste");
        EXPECT_EQ(done["clipboard_restored"], c.restored);
        EXPECT_EQ(done["reason"].toString(), c.reason);
        EXPECT_EQ(d.ctrlVs, c.ctrlVs);
        EXPECT_EQ(d.toasts.size(), c.toast ? 1u : 0u);
        if (c.toast) {
            EXPECT_EQ(d.toasts[0], std::make_pair(pressV, 3.0));
        }
    }
}

TEST_F(PasterTest, PayloadsPutTheirRepresentationsInOrder)
{
    QTemporaryDir dir;
    const QString jpegPath = dir.filePath("abc.png"); // whatever it holds goes out as JPEG
    QFile f(jpegPath);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("raw file bytes");
    // Closed so that the bytes are flushed before makeItem() reads the file by its path.
    f.close();
    const QUrl file = QUrl::fromLocalFile(jpegPath);
    // The fake looks bytes up by path when given a file and by id when given a meme. These entries
    // can only be reached by path, which shows that a captioned image comes from its file and not
    // from the library.
    store.png[jpegPath] = "PNG-captioned";
    store.tiff[jpegPath] = "TIFF-captioned";
    // Has a PNG but no TIFF: the pngTiff payload then goes out with the PNG alone. The id
    // "uncached" has neither, and gives no item at all.
    store.png["notiff"] = "PNG-notiff";

    struct Case
    {
        PastePayload payload;
        QString id;
        bool captioned;
        std::optional<PasteboardItem> item;
    };
    const QByteArray uri = file.toString(QUrl::FullyEncoded).toUtf8() + "\r\n";
    const Case cases[] = {
        {PastePayload::pngOnly, "m1", false, itemOf({{"image/png", "PNG-m1"}})},
        {PastePayload::pngTiff, "m1", false, itemOf({{"image/png", "PNG-m1"}, {"image/tiff", "TIFF-m1"}})},
        {PastePayload::pngTiff, "notiff", false, itemOf({{"image/png", "PNG-notiff"}})},
        {PastePayload::fileURLPng, "m1", false, itemOf({{"text/uri-list", uri}, {"image/png", "PNG-m1"}})},
        {PastePayload::jpegOnly, "m1", false, itemOf({{"image/jpeg", "raw file bytes"}})},
        {PastePayload::pngOnly, "m1", true, itemOf({{"image/png", "PNG-captioned"}})},
        {PastePayload::pngTiff, "m1", true, itemOf({{"image/png", "PNG-captioned"}, {"image/tiff", "TIFF-captioned"}})},
        {PastePayload::pngOnly, "uncached", false, std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(paster.makeItem(testMeme(c.id), file, c.payload, c.captioned), c.item)
            << DebugFlags::rawValue(c.payload).toStdString() << " " << c.id.toStdString();
    EXPECT_EQ(paster.makeItem(testMeme("m1"), QUrl::fromLocalFile(dir.path()), PastePayload::jpegOnly, false),
              std::nullopt); // a folder is not read
}

TEST_F(PasterTest, WithoutXTestTheImageIsOnlyCopied)
{
    // Stands for a session in which key presses cannot be sent; the image is then left on the
    // clipboard for the user.
    desktop.isTrusted = false;
    const qint64 readsBefore = desktop.board.servedCount();
    paste(testMeme("m1"));
    EXPECT_EQ(desktop.board.servedCount(), readsBefore); // nothing will be restored, so nothing was read
    EXPECT_EQ(desktop.ctrlVs, 0);
    EXPECT_EQ(hides, 1);
    EXPECT_EQ(desktop.board.items(), QList<PasteboardItem>{itemOf({{"image/png", "PNG-m1"}})});
    ASSERT_EQ(desktop.toasts.size(), 1u);
    EXPECT_EQ(desktop.toasts[0].first, "Copied — press Ctrl+V. Pasting for you needs an X11 session with the XTEST extension.");
    EXPECT_EQ(desktop.toasts[0].second, 3.0);
    EXPECT_EQ(event("insert")["trusted"], false);
    const QJsonObject done = event("paste");
    EXPECT_EQ(done["fallback"], true);
    EXPECT_EQ(done["target"], "Target");
}

TEST_F(PasterTest, AnImageThatCannotBePreparedLeavesTheClipboardAlone)
{
    // Called directly, since the paste() helper would wait for a "paste" event that a failed
    // preparation does not log.
    paster.paste(testMeme("uncached"), QUrl::fromLocalFile("/nowhere.jpg"), false, false, target, [this] { ++hides; });
    ASSERT_TRUE(spinUntil([this] { return !desktop.toasts.empty(); }));
    EXPECT_EQ(desktop.board.items(), QList<PasteboardItem>{userItem});
    EXPECT_EQ(desktop.board.changeCount(), 1);
    ASSERT_EQ(desktop.toasts.size(), 1u);
    EXPECT_EQ(desktop.toasts[0], std::make_pair(QString("Could not prepare image"), 1.8));
    // The panel is not hidden, as the failure comes before the step that hides it.
    EXPECT_EQ(hides, 0);
    EXPECT_TRUE(takeEvents().empty());
}

TEST_F(PasterTest, TheUsersOwnItemsTakeTheLibrarysItem)
{
    store.mine["g_0123456789ab"] = itemOf({{"image/png", "MINE"}});
    // Needed only because the paste() helper takes the URL from here; the bytes come from the
    // library item.
    store.cached["g_0123456789ab"] = QUrl::fromLocalFile("/mine/full.png");
    QByteArray atCtrlV;
    desktop.onCtrlV = [&] { atCtrlV = desktop.board.data(0, "image/png"); };
    paste(testMeme("g_0123456789ab"));
    EXPECT_EQ(atCtrlV, "MINE");
    EXPECT_EQ(event("insert")["source"], "mine");

    // Without a library item it goes the ordinary way.
    store.cached["g_ba9876543210"] = QUrl::fromLocalFile("/mine/x.png");
    store.png["g_ba9876543210"] = "ORDINARY";
    // Otherwise the helper would stop at the first paste's final event, and event("insert") would
    // still find source "mine".
    events.clear();
    paste(testMeme("g_ba9876543210"));
    EXPECT_EQ(event("insert")["source"], "library");
}

TEST_F(PasterTest, ActivatingModeReactivatesTheTargetAndChecksIt)
{
    DebugFlags::setActivatingMode(true);
    // Our own window is in front, as it is when the panel has taken the focus. The target is
    // therefore passed explicitly instead of through the helper, which would pass this window.
    desktop.front = RunningApp{11, QCoreApplication::applicationPid(), "quodlin"};
    paster.paste(testMeme("m1"), *store.cachedFullURL(testMeme("m1")), true, false, target, [] {});
    ASSERT_TRUE(spinUntil([this] {
        for (const auto &e : takeEvents())
            events.push_back(e);
        return !events.empty() && events.back()["event"] == "paste";
    }));
    ASSERT_FALSE(desktop.activated.empty());
    // The fake's activate() also moves the app to the front, which is what lets the check that
    // follows succeed.
    EXPECT_EQ(desktop.activated[0], target);
    EXPECT_EQ(event("activation_check")["target_is_frontmost"], true);
    EXPECT_EQ(desktop.ctrlVs, 1);

    // No target and nothing frontmost: the check holds and nothing is activated.
    FakeDesktop d;
    Paster p(store, d);
    events.clear();
    // The target and the new desktop's front are both empty, so they compare as equal; the log
    // names a missing target "?".
    p.paste(testMeme("m1"), *store.cachedFullURL(testMeme("m1")), true, false, std::nullopt, [] {});
    ASSERT_TRUE(spinUntil([&] {
        for (const auto &e : takeEvents())
            events.push_back(e);
        return !events.empty() && events.back()["event"] == "paste";
    }));
    EXPECT_TRUE(d.activated.empty());
    EXPECT_EQ(event("activation_check")["target_is_frontmost"], true);
    EXPECT_EQ(event("insert")["target"], "?");
}

TEST_F(PasterTest, TheEventReportsTheRestoreDelaySetAndANegativeOneRestoresAtOnce)
{
    // The event must show the value as it was set, -5, and not one clamped to zero for the timer.
    DebugFlags::setRestoreDelayMs(-5);
    paste(testMeme("m1"));
    EXPECT_EQ(event("paste")["restore_ms"], -5);
    EXPECT_EQ(event("paste")["clipboard_restored"], true);
    EXPECT_EQ(desktop.board.items(), QList<PasteboardItem>{userItem});
}

TEST_F(PasterTest, TheImageIsMadeOffTheMainThreadAndThePanelHidesBeforeTheClipboardIsRead)
{
    // The fake stores the completion in pendingCheck instead of answering, which holds the paste
    // between hiding the panel and writing the image.
    desktop.board.deferCheck = true; // the user's clipboard owner is slow to answer
    paster.paste(testMeme("m1"), *store.cachedFullURL(testMeme("m1")), true, false, target, [this] { ++hides; });
    ASSERT_TRUE(spinUntil([this] { return bool(desktop.board.pendingCheck); }));
    EXPECT_NE(store.pngThread, std::this_thread::get_id());
    EXPECT_EQ(hides, 1);
    // The user's item is still there although the panel has gone: the clipboard is not replaced
    // until its owner has answered or been given up on.
    EXPECT_EQ(desktop.board.items(), QList<PasteboardItem>{userItem});

    // It never answered: the clipboard is not read, and nothing is put back.
    desktop.board.pendingCheck(false);
    ASSERT_TRUE(spinUntil([this] {
        for (const auto &e : takeEvents())
            events.push_back(e);
        return !events.empty() && events.back()["event"] == "paste";
    }));
    EXPECT_EQ(desktop.ctrlVs, 1);
    EXPECT_EQ(event("paste")["clipboard_restored"], false);
    EXPECT_EQ(event("paste")["reason"], "the clipboard's owner did not answer: meme kept on the clipboard");
    EXPECT_EQ(desktop.board.items(), QList<PasteboardItem>{itemOf({{"image/png", "PNG-m1"}})});
}

TEST_F(PasterTest, TheRestoreWaitsUntilTheTargetHasFetchedTheImage)
{
    // A loaded target fetches well after the restore delay.
    desktop.targetFetches = false;
    QByteArray fetched;
    desktop.onCtrlV = [&] {
        // With a restore delay of 0 the user's text would be back long before 200 ms, and this
        // read would find no PNG, unless the restore waits for the fetch.
        QTimer::singleShot(200, [&] { fetched = desktop.board.data(0, "image/png"); });
    };
    paste(testMeme("m1"));
    EXPECT_EQ(fetched, "PNG-m1");
    EXPECT_EQ(event("paste")["clipboard_restored"], true);
    EXPECT_EQ(desktop.board.items(), QList<PasteboardItem>{userItem});

    // Nobody fetches at all: restored after the cap, and the log says so.
    QStringList lines;
    SystemLog::setCapture([&](const QString &line) { lines.append(line); });
    desktop.onCtrlV = {};
    events.clear();
    // Lasts at least the 3000 ms cap in real time, so the limit in spinUntil() has to be longer
    // than that.
    paste(testMeme("m1"));
    // The capture refers to the local list, so it is removed before the list goes out of scope. A
    // failed assertion inside paste() returns only from the helper, so this line still runs.
    SystemLog::setCapture({});
    EXPECT_EQ(event("paste")["clipboard_restored"], true);
    EXPECT_EQ(lines, QStringList{"paste: the target did not fetch the image within 3000 ms; restoring the clipboard anyway"});
}
