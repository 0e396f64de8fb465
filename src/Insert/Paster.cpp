#include "Insert/Paster.h"

#include "EventLog/Metrics.h"
#include "Insert/ClipboardSnapshot.h"
#include "Platform/Dispatch.h"
#include "Platform/LocalFile.h"
#include "Platform/SystemLog.h"
#include "Search/Meme.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QPointer>

namespace {

const QString copiedNoAccess = QStringLiteral("Copied — press Ctrl+V. ") + Accessibility::pastingNeeds;
const QString copiedPressV = QStringLiteral("Copied. Press Ctrl+V where you want it.");
constexpr qint64 maxFileBytes = 200 * 1000 * 1000;

QString identifier(const std::optional<RunningApp> &app)
{
    return app && !app->bundleID.isEmpty() ? app->bundleID : QStringLiteral("?");
}

}

// Process ids when both windows tell theirs: another window of the target's
// own application is still the target.
bool sameApplication(const RunningApp &a, const RunningApp &b)
{
    return a.pid && b.pid ? a.pid == b.pid : a.window == b.window;
}

// What one paste carries from stage to stage.
struct Paster::Run
{
    Meme meme;
    bool cached = false;
    bool captioned = false;
    std::optional<RunningApp> target;
    QString targetText;
    std::function<void()> hidePanel;
    PastePayload payload = PastePayload::pngOnly;
    bool trusted = false;
    ClipboardSnapshot snapshot;
    bool unread = false; // the user's clipboard could not be read in time
    qint64 changeCount = 0;
    bool activating = false;
    int restoreDelayMs = 0;
    bool panelClosed = false;
    bool retriedActivation = false;
    QString keptReason; // non-empty: the meme stays on the clipboard
    qint64 servedBeforeCtrlV = 0;
    QElapsedTimer sinceCtrlV;
};

Paster::Paster(InsertStore &store, InsertDesktop &desktop, QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_desktop(desktop)
{
}

std::optional<PasteboardItem> Paster::makeItem(const Meme &meme, const QUrl &fileURL, PastePayload payload,
                                               bool captioned)
{
    PasteboardItem item;
    if (payload == PastePayload::jpegOnly) {
        const auto bytes = fileURL.isLocalFile() ? LocalFile::read(fileURL.toLocalFile(), maxFileBytes) : std::nullopt;
        if (!bytes)
            return std::nullopt;
        item.set(PasteboardType::jpeg, *bytes);
        return item;
    }
    const auto png = captioned ? m_store.pngData(fileURL) : m_store.pngData(meme);
    if (!png || png->isEmpty())
        return std::nullopt;
    if (payload == PastePayload::fileURLPng)
        item.set(PasteboardType::fileURL, PasteboardItem::uriList(fileURL.toString(QUrl::FullyEncoded)));
    item.set(PasteboardType::png, *png);
    if (payload == PastePayload::pngTiff) {
        const auto tiff = captioned ? m_store.tiffData(fileURL) : m_store.tiffData(meme);
        if (tiff && !tiff->isEmpty())
            item.set(PasteboardType::tiff, *tiff);
    }
    return item;
}

void Paster::paste(const Meme &meme, const QUrl &fileURL, bool cached, bool captioned,
                   const std::optional<RunningApp> &target, const std::function<void()> &hidePanel, bool panelClosed)
{
    auto run = std::make_shared<Run>();
    run->meme = meme;
    run->cached = cached;
    run->captioned = captioned;
    run->target = target;
    run->targetText = identifier(target);
    run->hidePanel = hidePanel;
    run->panelClosed = panelClosed;
    run->payload = DebugFlags::pastePayload();
    run->trusted = m_desktop.trusted();

    // The bytes are read and converted on a worker, so the interface never
    // waits for them; the item is made before the clipboard is touched, so a
    // failure leaves the user's contents where they are. The queue is ours
    // and drains before we go, so this is alive while the task runs.
    QPointer<Paster> self(this);
    m_prepare.async([this, self, run, fileURL] {
        std::optional<PasteboardItem> item;
        bool fromMine = false;
        if (run->meme.id.startsWith(QLatin1String("g_"))) {
            item = m_store.mineItem(run->meme, false);
            fromMine = item.has_value();
        }
        if (!item)
            item = makeItem(run->meme, fileURL, run->payload, run->captioned);
        Dispatch::main([self, run, item, fromMine] {
            if (self)
                self->write(run, item, fromMine);
        });
    });
}

void Paster::write(std::shared_ptr<Run> run, std::optional<PasteboardItem> item, bool fromMine)
{
    if (!item || item->isEmpty()) {
        m_desktop.toast(QStringLiteral("Could not prepare image"), 1.8);
        return;
    }
    Metrics::log(QStringLiteral("insert"), {
        {"method", "paste"},
        {"id", run->meme.id},
        {"source", fromMine ? "mine" : "library"},
        {"cached", run->cached},
        {"payload", DebugFlags::rawValue(run->payload)},
        {"target", run->targetText},
        {"trusted", run->trusted},
        {"captioned", run->captioned},
    });
    // At once: reading the user's clipboard may take a moment.
    if (run->hidePanel)
        run->hidePanel();

    auto take = [this, run, item = *item](bool readable) {
        Pasteboard &board = m_desktop.pasteboard();
        // Without the permission nothing is restored, so nothing is read.
        if (run->trusted) {
            if (readable)
                run->snapshot = ClipboardSnapshot::capture(board);
            run->unread = !readable;
        }
        board.clearContents();
        if (!board.writeObjects({item})) {
            if (run->trusted && readable)
                run->snapshot.restore(board);
            m_desktop.toast(QStringLiteral("Could not prepare image"), 1.8);
            return;
        }
        run->changeCount = board.changeCount();

        if (!run->trusted) {
            m_desktop.toast(copiedNoAccess, 3.0);
            Metrics::log(QStringLiteral("paste"),
                         {{"id", run->meme.id}, {"fallback", true}, {"target", run->targetText}});
            return;
        }
        run->activating = DebugFlags::activatingMode();
        if (run->activating && run->target)
            m_desktop.activate(*run->target);
        run->restoreDelayMs = DebugFlags::restoreDelayMs(); // logged as set; a negative one waits for nothing
        Dispatch::after(run->activating ? 150 : 40, this, [this, run] { commandV(run); });
    };
    if (run->trusted)
        m_desktop.pasteboard().checkReadable(this, take);
    else
        take(false);
}

void Paster::commandV(std::shared_ptr<Run> run)
{
    const std::optional<RunningApp> front = m_desktop.frontmost();
    const bool targetIsFront = run->target ? front && sameApplication(*front, *run->target) : !front;
    if (run->activating && !run->retriedActivation)
        Metrics::log(QStringLiteral("activation_check"), {{"target_is_frontmost", targetIsFront}});

    if (run->panelClosed) {
        run->keptReason = QStringLiteral("panel closed before the image arrived: meme kept on the clipboard");
    } else if (run->target && !targetIsFront) {
        // Our own window may still hold the activation (an activating panel);
        // give it back once, then give up.
        const bool oursOrNone = !front || front->pid == QCoreApplication::applicationPid();
        if (oursOrNone && !run->retriedActivation) {
            run->retriedActivation = true;
            m_desktop.activate(*run->target);
            Dispatch::after(150, this, [this, run] { commandV(run); });
            return;
        }
        run->keptReason = QStringLiteral("target is no longer the active window: meme kept on the clipboard");
    }
    if (!run->keptReason.isEmpty()) {
        m_desktop.toast(copiedPressV, 3.0);
        restore(run);
        return;
    }

    const std::optional<RunningApp> app = run->target ? run->target : front;
    const bool noTextFocus = m_desktop.focus(app) == Accessibility::Focus::notTextField;
    // Counted from here: a clipboard manager that fetched at our write is not
    // the target.
    run->servedBeforeCtrlV = m_desktop.pasteboard().servedCount();
    run->sinceCtrlV.start();
    m_desktop.postCtrlV(this, [this, run, noTextFocus](bool) {
        if (noTextFocus) {
            run->keptReason = QStringLiteral("no text field has focus: meme kept on the clipboard");
            m_desktop.toast(copiedPressV, 3.0);
        }
        Dispatch::after(std::max(0, run->restoreDelayMs), this, [this, run] { restoreWhenServed(run); });
    });
}

void Paster::restoreWhenServed(std::shared_ptr<Run> run)
{
    // The target fetches the image some time after Ctrl+V; restoring before
    // that would paste the user's old contents. Qt answers a request in one
    // go, inside the event that asked, so a request counted as served has
    // been answered whole by the time this runs.
    const Pasteboard &board = m_desktop.pasteboard();
    const bool waitsForTarget = run->keptReason.isEmpty() && !run->unread && board.changeCount() == run->changeCount;
    if (waitsForTarget && board.servedCount() == run->servedBeforeCtrlV) {
        if (run->sinceCtrlV.elapsed() < serveCapMs) {
            Dispatch::after(10, this, [this, run] { restoreWhenServed(run); });
            return;
        }
        SystemLog::line(QStringLiteral("paste: the target did not fetch the image within %1 ms; restoring the "
                                       "clipboard anyway")
                            .arg(serveCapMs));
    }
    restore(run);
}

void Paster::restore(std::shared_ptr<Run> run)
{
    Pasteboard &board = m_desktop.pasteboard();
    bool restored = false;
    QString reason = run->keptReason;
    if (reason.isEmpty()) {
        if (run->unread) {
            reason = QStringLiteral("the clipboard's owner did not answer: meme kept on the clipboard");
        } else if (board.changeCount() != run->changeCount) {
            reason = QStringLiteral("clipboard changed by someone else");
        } else if (run->snapshot.secret) {
            // A password is never kept, so it cannot come back; the meme goes.
            board.clearContents();
            reason = QStringLiteral("the clipboard held a password: cleared, not restored");
        } else {
            run->snapshot.restore(board);
            restored = run->snapshot.matches(board);
            if (!restored)
                reason = QStringLiteral("verify failed");
        }
    }
    QJsonObject fields{
        {"id", run->meme.id},
        {"restore_ms", run->restoreDelayMs},
        {"clipboard_restored", restored},
        {"target", run->targetText},
    };
    if (!reason.isEmpty())
        fields.insert("reason", reason);
    Metrics::log(QStringLiteral("paste"), fields);
}
