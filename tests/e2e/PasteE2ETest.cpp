/*
 * Runs the real Paster against other X clients and judges each paste by three traces: the file the
 * target saved, what the clipboard holds afterwards, and the "paste" event in the metrics log. A
 * test makes its target active and fills the clipboard first; the fixture then waits for the
 * target's accessibility answer, pastes a generated PNG from a folder store and polls the log
 * until the restore step has reported. The clipboard, the active window, the log file and the
 * debug flags are shared by the whole session, so the setup clears the log and resets the flags it
 * depends on. Further tests build bare X windows or silent clipboard owners to reach the cases in
 * which nothing is restored.
 */
#include "Desktop.h"

#include "Settings/DebugFlags.h"
#include "EventLog/Metrics.h"
#include "Insert/InsertServices.h"
#include "Insert/Paster.h"
#include "Insert/Toast.h"
#include "Desktop/Accessibility.h"
#include "Desktop/SystemPasteboard.h"
#include "Platform/SerialQueue.h"
#include "Desktop/Workspace.h"
#include "Search/Meme.h"
#include "support/Spin.h"

#include <QElapsedTimer>
#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QWidget>
#include <QWindow>
#include <gtest/gtest.h>

#include <cstring>
#include <iostream>

#include <QAbstractNativeEventFilter>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <xcb/xcb.h>

namespace {

// Full images as files in a folder, the way the image store keeps them.
class FolderStore : public InsertStore
{
public:
    // The folder is deleted with the store, so URLs handed out by add() are good only as long as
    // the store lives.
    QTemporaryDir dir;

    // The file is named after the id, which is how cachedFullURL() finds it again: "m1" becomes
    // m1.png. Adding the same id twice overwrites the first image.
    QUrl add(const QString &id, const QByteArray &bytes)
    {
        QFile f(dir.filePath(id + ".png"));
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return QUrl::fromLocalFile(f.fileName());
    }
    std::optional<QUrl> cachedFullURL(const Meme &m) override
    {
        const QString path = dir.filePath(m.id + ".png");
        return QFile::exists(path) ? std::optional(QUrl::fromLocalFile(path)) : std::nullopt;
    }
    void touch(const Meme &) override {}
    // Nothing is downloaded here: done runs before this call returns, with nullopt if the image
    // was never added.
    void ensureFull(const Meme &m, std::function<void(std::optional<QUrl>)> done) override { done(cachedFullURL(m)); }
    std::optional<QByteArray> pngData(const Meme &m) override
    {
        const auto url = cachedFullURL(m);
        // Without a URL the file gets no name, so opening it fails and the answer is nullopt, the
        // same as for an image that cannot be read.
        QFile f(url ? url->toLocalFile() : QString());
        return f.open(QIODevice::ReadOnly) ? std::optional(f.readAll()) : std::nullopt;
    }
    // The TIFF, by-URL and mine queries answer nothing, which leaves the PNG looked up by id as
    // the one form this store can supply.
    std::optional<QByteArray> tiffData(const Meme &) override { return std::nullopt; }
    std::optional<QByteArray> pngData(const QUrl &) override { return std::nullopt; }
    std::optional<QByteArray> tiffData(const QUrl &) override { return std::nullopt; }
    std::optional<PasteboardItem> mineItem(const Meme &, bool) override { return std::nullopt; }
};

// A target that has just started may not be on the accessibility bus yet:
// ask again until its answer comes (this one, or without one, any).
bool probeUntil(qint64 pid, std::optional<Accessibility::Focus> focus = std::nullopt)
{
    // With a wanted focus, a different answer does not count: a starting target may first answer
    // for its window and only later for its field.
    const auto answered = [&] {
        const Accessibility::Focus now = Accessibility::focusOf(pid);
        return focus ? now == *focus : now != Accessibility::Focus::unknown;
    };
    // The question is sent anew in each round, since one asked before the target joined the bus
    // may get no answer. Ten rounds of 2000 ms give up after about 20 seconds.
    for (int attempt = 0; attempt < 10; ++attempt) {
        Accessibility::probe(pid);
        if (spinUntil(answered, 2000))
            return true;
    }
    return false;
}

// Reads the whole log and keeps the last event of that name, or nullopt if there is none yet. It
// is cheap enough to be polled from spinUntil().
std::optional<QJsonObject> lastEvent(const QString &name)
{
    // The empty job waits its turn behind writes already queued, so an event logged before this
    // call is in the file when it is read.
    Metrics::queue().sync([] {});
    QFile file(Metrics::url());
    std::optional<QJsonObject> found;
    if (file.open(QIODevice::ReadOnly))
        for (const QByteArray &line : file.readAll().split('\n')) {
            // A line that is no JSON, such as the empty piece after the last newline, gives an
            // empty object and matches no name.
            const QJsonObject e = QJsonDocument::fromJson(line).object();
            if (e["event"] == name)
                found = e;
        }
    return found;
}

class Pasting : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(E2e::waitForWindowManager());
        // lastEvent() searches the whole file, so a "paste" event left by an earlier test would
        // end the wait before this test's paste is done.
        QFile::remove(Metrics::url());
        DebugFlags::setRestoreDelayMs(300);
        DebugFlags::setActivatingMode(false); // a failed test before may have left it on
        // The store goes by the id alone, so it must be the one passed to add() below.
        meme.id = "m1";
        meme.full = "full/m1.png";
        file = store.add("m1", png);
    }

    // Pastes into the active window and waits for the restore step's event.
    QJsonObject pasteAndWait(const std::function<void()> &whileWaiting = {})
    {
        // The window in front is taken once and used for both the probe and the paste, so the
        // caller must have made its target active before.
        const auto target = Workspace::frontmost();
        // Its keys pass its accessibility bridge, which a target that has just
        // started may still be setting up: a Ctrl+V then reaches it only later.
        // Until its field takes the focus it answers for its window, which
        // would keep the meme on the clipboard.
        EXPECT_TRUE(target && probeUntil(target->pid, targetFocus));
        QElapsedTimer clock;
        clock.start();
        paster.paste(meme, file, true, false, target, [] {});
        // A figure, never a pass mark: the part of a paste the user waits for
        // before the panel hides (snapshot of the other owner's clipboard, write).
        std::cout << "paste, immediate stage: " << clock.nsecsElapsed() / 1e6 << " ms" << std::endl;
        // Runs after paste() has returned and before the log is polled, which lets a test act
        // within the restore delay.
        if (whileWaiting)
            whileWaiting();
        std::optional<QJsonObject> done;
        spinUntil([&] { return (done = lastEvent("paste")).has_value(); });
        // If the event never comes, the object is empty. Its missing fields equal neither true nor
        // false, so a caller's check of clipboard_restored fails either way.
        return done.value_or(QJsonObject());
    }

    const QByteArray png = E2e::pngBytes(64, 48, qRgb(200, 30, 90));
    // What the target has focused when the paste starts.
    Accessibility::Focus targetFocus = Accessibility::Focus::textField;
    // Declared before the paster, which is built on it, so the store is created first and
    // destroyed last.
    FolderStore store;
    Paster paster{store};
    Meme meme;
    QUrl file;
};

using PasteE2E = Pasting;
using NoXTestE2E = Pasting;

}

TEST_F(PasteE2E, TheTargetGetsTheExactPngAndTheUsersTextComesBack)
{
    // The NoXTestE2E suite demands the opposite answer, so the two suites need differently set up
    // displays.
    ASSERT_TRUE(Accessibility::isProcessTrusted());
    E2e::Target target;
    ASSERT_TRUE(target.isActive());
    E2e::setClipboard("UTF8_STRING", "the user's words");

    const QJsonObject done = pasteAndWait();
    EXPECT_EQ(target.waitForFile("pasted.png"), png);
    EXPECT_EQ(done["clipboard_restored"], true) << QJsonDocument(done).toJson().toStdString();
    EXPECT_EQ(done["target"].toString(), "e2e_target");
    EXPECT_EQ(E2e::clipboard("UTF8_STRING"), "the user's words");
}

TEST_F(PasteE2E, TheUsersImageComesBackByteForByte)
{
    E2e::Target target;
    ASSERT_TRUE(target.isActive());
    // Size and colour differ from the meme's (20 by 10 against 64 by 48), so a meme left on the
    // clipboard cannot pass for the user's image.
    const QByteArray users = E2e::pngBytes(20, 10, qRgb(0, 120, 255));
    E2e::setClipboard("image/png", users);

    const QJsonObject done = pasteAndWait();
    EXPECT_EQ(target.waitForFile("pasted.png"), png);
    EXPECT_EQ(done["clipboard_restored"], true);
    EXPECT_EQ(E2e::clipboard("image/png"), users);
    // The restore must put back the types the user had and add none: an image copy must not come
    // back with text beside it.
    EXPECT_FALSE(E2e::clipboardTargets().contains("text/plain"));
}

TEST_F(PasteE2E, AClipboardChangedBySomeoneElseMeanwhileIsLeftAlone)
{
    // The fixture's 300 ms could run out before the other copy is made; 3000 ms leaves room to see
    // the image arrive and then take the clipboard.
    DebugFlags::setRestoreDelayMs(3000);
    E2e::Target target;
    ASSERT_TRUE(target.isActive());
    E2e::setClipboard("UTF8_STRING", "before");

    const QJsonObject done = pasteAndWait([&] {
        // The target must have fetched the image first. Had the clipboard changed earlier, its
        // Ctrl+V could have pasted the new text instead.
        EXPECT_EQ(target.waitForFile("pasted.png"), png);
        E2e::setClipboard("UTF8_STRING", "written during the delay");
    });
    EXPECT_EQ(done["clipboard_restored"], false) << QJsonDocument(done).toJson().toStdString();
    EXPECT_EQ(done["reason"].toString(), "clipboard changed by someone else");
    EXPECT_EQ(E2e::clipboard("UTF8_STRING"), "written during the delay");
}

TEST_F(PasteE2E, APasswordIsNeitherKeptNorPutBack)
{
    E2e::Target target;
    ASSERT_TRUE(target.isActive());
    // A password manager's copy: the text with its secret mark.
    PasteboardItem secret;
    // Text and mark go into one item, so they are offered together and the paster can see the mark
    // when it looks at the clipboard.
    secret.set(PasteboardType::text, "hunter2");
    secret.set(PasteboardType::passwordHint, "secret");
    SystemPasteboard::general().clearContents();
    SystemPasteboard::general().writeObjects({secret});

    const QJsonObject done = pasteAndWait();
    EXPECT_EQ(target.waitForFile("pasted.png"), png);
    EXPECT_NE(E2e::clipboard("UTF8_STRING"), "hunter2");
    EXPECT_NE(E2e::clipboard("image/png"), png); // the meme is gone again too
    // The event goes to a log file on disk, so the password must not turn up in any of its fields.
    EXPECT_FALSE(QJsonDocument(done).toJson().contains("hunter2"));
    EXPECT_EQ(done["clipboard_restored"], false);
    EXPECT_EQ(done["reason"], "the clipboard held a password: cleared, not restored") << QJsonDocument(done).toJson().toStdString();
}

TEST_F(PasteE2E, WithAButtonFocusedTheImageStaysAndTheToastAsksForCtrlV)
{
    E2e::Target target({"--button"});
    ASSERT_TRUE(target.isActive());
    E2e::setClipboard("UTF8_STRING", "the user's words");
    // Must be set before pasteAndWait(): with the default textField, the probe would wait its full
    // 20 seconds for an answer a button never gives, and then fail.
    targetFocus = Accessibility::Focus::notTextField;

    const QJsonObject done = pasteAndWait();
    EXPECT_EQ(done["clipboard_restored"], false);
    EXPECT_EQ(done["reason"].toString(), "no text field has focus: meme kept on the clipboard");
    EXPECT_EQ(Toast::currentText(), "Copied. Press Ctrl+V where you want it.");
    // With no field to receive the keys, restoring the user's text would take away the image the
    // toast tells them to paste.
    EXPECT_EQ(E2e::clipboard("image/png"), png);
}

// Each target lives in its own block, so the first is gone before the second starts and the two
// answers come from separate processes.
TEST_F(PasteE2E, TheFocusProbeTellsATextFieldFromAButton)
{
    {
        E2e::Target target;
        ASSERT_TRUE(target.isActive());
        EXPECT_TRUE(probeUntil(target.pid(), Accessibility::Focus::textField));
    }
    {
        E2e::Target target({"--button"});
        ASSERT_TRUE(target.isActive());
        EXPECT_TRUE(probeUntil(target.pid(), Accessibility::Focus::notTextField));
    }
}

// A window of another program that has no accessibility tree, as a plain X
// client makes one: a class, and the desktop's window type if asked.
class BareWindow
{
public:
    // Uses a connection of its own, so the server and the window manager treat the window as
    // another client's although it lives in the test process.
    BareWindow(const QByteArray &windowClass, bool desktop) : m_c(xcb_connect(nullptr, nullptr))
    {
        const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data;
        m_window = xcb_generate_id(m_c);
        xcb_create_window(m_c, XCB_COPY_FROM_PARENT, m_window, screen->root, 50, 50, 300, 200, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
        // WM_CLASS holds two strings, instance and class, each ended by a zero byte: "Thunar"
        // gives thunar, zero, Thunar, zero, 14 bytes in all. The size passed below counts both
        // zeros.
        const QByteArray instanceAndClass = windowClass.toLower() + '\0' + windowClass + '\0';
        xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, m_window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                            instanceAndClass.size(), instanceAndClass.constData());
        // The type is set before the window is mapped, because window managers read it when they
        // take the window over.
        if (desktop) {
            const std::uint32_t type = atom("_NET_WM_WINDOW_TYPE_DESKTOP");
            xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, m_window, atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32,
                                1, &type);
        }
        xcb_map_window(m_c, m_window);
        // xcb only buffers requests; without the flush the window might not appear until something
        // else sends them.
        xcb_flush(m_c);
    }
    // Closing the connection makes the server destroy the window, so no separate destroy request
    // is needed.
    ~BareWindow() { xcb_disconnect(m_c); }
    std::uint32_t id() const { return m_window; }

private:
    // Asks the server for the atom and waits for the reply, creating the atom if it does not
    // exist. A failed request gives 0, and the reply is the caller's to free.
    std::uint32_t atom(const char *name)
    {
        xcb_intern_atom_reply_t *reply =
            xcb_intern_atom_reply(m_c, xcb_intern_atom(m_c, 0, std::uint16_t(std::strlen(name)), name), nullptr);
        const std::uint32_t atom = reply ? reply->atom : 0;
        std::free(reply);
        return atom;
    }

    xcb_connection_t *m_c;
    std::uint32_t m_window = 0;
};

TEST_F(PasteE2E, WithoutATreeTheDesktopAndFileManagersHaveNoTextField)
{
    struct Case
    {
        QByteArray windowClass;
        bool desktop;
        Accessibility::Focus focus;
    };
    // Thunar differs from Xterm by its class alone, and Xdesktop carries the desktop window type.
    // Xterm has neither mark, so its focus has to stay unknown rather than be guessed.
    for (const Case &c : {Case{"Thunar", false, Accessibility::Focus::notTextField},
                          Case{"Xdesktop", true, Accessibility::Focus::notTextField},
                          Case{"Xterm", false, Accessibility::Focus::unknown}}) {
        SCOPED_TRACE(c.windowClass.toStdString());
        BareWindow window(c.windowClass, c.desktop);
        std::optional<RunningApp> front;
        // The server hands a closed client's ids to the next one, so the last
        // case's window can still be named active under this one's id: wait
        // for this window's own class.
        ASSERT_TRUE(E2e::activateUntil({"windowactivate", QString::number(window.id())}, [&] {
            front = Workspace::frontmost();
            return front && front->window == window.id() && front->bundleID == QString::fromLatin1(c.windowClass);
        }));
        // What the panel asks of the window it came over.
        EXPECT_EQ(InsertDesktop::system().focus(front), c.focus);
    }
}

TEST_F(PasteE2E, AnActivatingPanelGivesTheActivationBackFirst)
{
    DebugFlags::setActivatingMode(true);
    E2e::Target target;
    ASSERT_TRUE(target.isActive());
    ASSERT_TRUE(probeUntil(target.pid(), Accessibility::Focus::textField));
    // Taken before the panel shows: afterwards the window in front is our own, and the paste would
    // be aimed at the panel.
    const auto came = Workspace::frontmost();
    // An activating panel: our own window takes the activation.
    QWidget panel;
    panel.setWindowTitle("panel");
    panel.resize(300, 200);
    panel.show();
    panel.activateWindow();
    // A window manager may refuse a window that activates itself, so the activation is also
    // requested from outside until the window in front belongs to this process.
    ASSERT_TRUE(E2e::activateUntil({"windowactivate", QString::number(panel.winId())}, [] {
        const auto front = Workspace::frontmost();
        return front && front->pid == QCoreApplication::applicationPid();
    }));

    // The callback hides the panel as the real one would be hidden. pasteAndWait() does not fit
    // here, as it would take the panel for the target.
    paster.paste(meme, file, true, false, came, [&] { panel.hide(); });
    EXPECT_EQ(target.waitForFile("pasted.png"), png);
    std::optional<QJsonObject> check;
    spinUntil([&] { return (check = lastEvent("activation_check")).has_value(); });
    ASSERT_TRUE(check);
    EXPECT_EQ((*check)["target_is_frontmost"], true);
    // Waited for without a check, so that the restore step can finish before the fixture takes the
    // paster and store away.
    spinUntil([&] { return lastEvent("paste").has_value(); });
}

// Without XTEST no keys can be sent, so the paste ends as a plain copy: the image stays on the
// clipboard and the user is told to press Ctrl+V.
TEST_F(NoXTestE2E, TheImageStaysCopiedAndTheToastSaysSo)
{
    ASSERT_FALSE(Accessibility::isProcessTrusted());
    E2e::Target target;
    ASSERT_TRUE(target.isActive());
    E2e::setClipboard("UTF8_STRING", "the user's words");

    const auto front = Workspace::frontmost();
    paster.paste(meme, file, true, false, front, [] {});
    std::optional<QJsonObject> done;
    ASSERT_TRUE(spinUntil([&] { return (done = lastEvent("paste")).has_value(); }));
    EXPECT_EQ((*done)["fallback"], true);
    EXPECT_EQ(Toast::currentText(), "Copied — press Ctrl+V. Pasting for you needs an X11 session with the XTEST extension.");
    ASSERT_TRUE(Toast::current());
    // A toast that exists may not be on screen yet; the screenshot below needs its window exposed.
    EXPECT_TRUE(spinUntil([] { return Toast::current() && Toast::current()->windowHandle()
                                      && Toast::current()->windowHandle()->isExposed(); }));
    E2e::screenshot("toast-no-xtest");
    EXPECT_EQ(E2e::clipboard("image/png"), png);
    // The condition is never true, so this is a plain wait of 500 ms. It outlasts the 300 ms
    // restore delay, so a late paste or restore would show in the checks that follow.
    spinUntil([] { return false; }, 500);
    EXPECT_FALSE(QFile::exists(target.file("pasted.png")));
    EXPECT_EQ(E2e::clipboard("image/png"), png);
}

TEST_F(PasteE2E, AClipboardTakenJustNowIsNoLongerOurs)
{
    Pasteboard &board = SystemPasteboard::general();
    PasteboardItem item;
    item.set(PasteboardType::png, png);
    board.clearContents();
    ASSERT_TRUE(board.writeObjects({item}));
    // Taken after our own write, so a later difference can only come from someone else's.
    const qint64 written = board.changeCount();
    // Another client takes the clipboard; our event loop has not seen it yet.
    Display *other = XOpenDisplay(nullptr);
    ASSERT_NE(other, nullptr);
    // A selection is owned by a window, so the other client needs one; it is never mapped and
    // nothing appears on screen.
    const Window window = XCreateSimpleWindow(other, DefaultRootWindow(other), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(other, XInternAtom(other, "CLIPBOARD", False), window, CurrentTime);
    // Waits until the server has carried out the take-over. Without it the request could still sit
    // in the buffer and the count would rightly be unchanged.
    XSync(other, False);
    EXPECT_NE(board.changeCount(), written);
    XDestroyWindow(other, window);
    XCloseDisplay(other);
}

TEST_F(PasteE2E, AClipboardOwnerThatNeverAnswersIsNotWaitedFor)
{
    E2e::Target target;
    ASSERT_TRUE(target.isActive());
    E2e::setClipboard("UTF8_STRING", "the user's words");
    // Another client takes the clipboard and then answers no request.
    Display *hung = XOpenDisplay(nullptr);
    ASSERT_NE(hung, nullptr);
    const Window window = XCreateSimpleWindow(hung, DefaultRootWindow(hung), 0, 0, 1, 1, 0, 0, 0);
    // Nothing reads this connection's events, so requests for the clipboard's content reach it and
    // stay unanswered.
    XSetSelectionOwner(hung, XInternAtom(hung, "CLIPBOARD", False), window, CurrentTime);
    // Qt takes the clipboard at the time of the last event it saw, as after
    // the hot key's press: let it see one from after that take-over.
    QWidget ours;
    const Window ourWindow = ours.winId();
    struct SeesProperty : QAbstractNativeEventFilter
    {
        Window window;
        bool seen = false;
        bool nativeEventFilter(const QByteArray &, void *message, qintptr *) override
        {
            const auto *e = static_cast<xcb_generic_event_t *>(message);
            // The top bit marks events sent by another client; masking it off leaves the bare
            // event type to compare.
            if ((e->response_type & 0x7f) == XCB_PROPERTY_NOTIFY
                && reinterpret_cast<const xcb_property_notify_event_t *>(e)->window == window)
                seen = true;
            // Returning false lets Qt handle the event as well, which it must do to take note of
            // its time.
            return false;
        }
    } filter;
    filter.window = ourWindow;
    QCoreApplication::instance()->installNativeEventFilter(&filter);
    // The server ignores a selection claim timed before the last change of owner. If the take-over
    // came at 1000 and Qt's last event was from 990, its claim would be dropped. This property
    // change is sent after the take-over on the same connection, so its event carries a time no
    // earlier.
    XChangeProperty(hung, ourWindow, XInternAtom(hung, "E2E_TICK", False), XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char *>("x"), 1);
    XSync(hung, False);
    ASSERT_TRUE(spinUntil([&] { return filter.seen; }));
    QCoreApplication::instance()->removeNativeEventFilter(&filter);

    const QJsonObject done = pasteAndWait();
    // The silent owner costs the user the restore, not the paste: the image must still arrive.
    EXPECT_EQ(target.waitForFile("pasted.png"), png);
    EXPECT_EQ(done["clipboard_restored"], false);
    // The old content could not be read, so there is nothing to put back, and the meme stays
    // rather than leaving the clipboard empty.
    EXPECT_EQ(done["reason"], "the clipboard's owner did not answer: meme kept on the clipboard");
    EXPECT_EQ(E2e::clipboard("image/png"), png);
    // Kept open until here: had the connection closed before the paste, the server would have
    // dropped its ownership and no silent owner would be left to test.
    XDestroyWindow(hung, window);
    XCloseDisplay(hung);
}
