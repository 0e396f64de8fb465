#include "Insert/Paster.h"

#include "Debug/Metrics.h"
#include "Insert/ClipboardSnapshot.h"
#include "Platform/Dispatch.h"
#include "Search/Meme.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>

namespace {

const QString copiedNoAccess = QStringLiteral("Copied — press Ctrl+V. Turn on Accessibility in the menu to paste for you.");
const QString copiedPressV = QStringLiteral("Copied. Press Ctrl+V where you want it.");
constexpr qint64 maxFileBytes = 200 * 1000 * 1000;

QString identifier(const std::optional<RunningApp> &app)
{
    return app && !app->bundleID.isEmpty() ? app->bundleID : QStringLiteral("?");
}

std::optional<QByteArray> readRegularFile(const QUrl &url)
{
    const QFileInfo info(url.toLocalFile());
    if (!url.isLocalFile() || !info.isFile() || info.size() > maxFileBytes)
        return std::nullopt;
    QFile file(info.filePath());
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

}

// What one paste carries from stage to stage.
struct Paster::Run
{
    Meme meme;
    std::optional<RunningApp> target;
    QString targetText;
    ClipboardSnapshot snapshot;
    qint64 changeCount = 0;
    bool activating = false;
    int restoreDelayMs = 0;
    bool panelClosed = false;
    bool retriedActivation = false;
    QString keptReason; // non-empty: the meme stays on the clipboard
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
        const auto bytes = readRegularFile(fileURL);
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
    Pasteboard &board = m_desktop.pasteboard();
    const PastePayload payload = DebugFlags::pastePayload();
    const bool trusted = m_desktop.trusted();

    // The item is made before the clipboard is touched, so a failure leaves
    // the user's contents where they are.
    std::optional<PasteboardItem> item;
    bool fromMine = false;
    if (meme.id.startsWith(QLatin1String("g_"))) {
        item = m_store.mineItem(meme, false);
        fromMine = item.has_value();
    }
    if (!item)
        item = makeItem(meme, fileURL, payload, captioned);
    if (!item || item->isEmpty()) {
        m_desktop.toast(QStringLiteral("Could not prepare image"), 1.8);
        return;
    }

    auto run = std::make_shared<Run>();
    run->meme = meme;
    run->target = target;
    run->targetText = identifier(target);
    run->panelClosed = panelClosed;
    run->snapshot = ClipboardSnapshot::capture(board);
    board.clearContents();
    if (!board.writeObjects({*item})) {
        run->snapshot.restore(board);
        m_desktop.toast(QStringLiteral("Could not prepare image"), 1.8);
        return;
    }
    run->changeCount = board.changeCount();

    Metrics::log(QStringLiteral("insert"), {
        {"method", "paste"},
        {"id", meme.id},
        {"source", fromMine ? "mine" : "library"},
        {"cached", cached},
        {"payload", DebugFlags::rawValue(payload)},
        {"target", run->targetText},
        {"trusted", trusted},
        {"captioned", captioned},
    });
    if (hidePanel)
        hidePanel();

    if (!trusted) {
        m_desktop.toast(copiedNoAccess, 3.0);
        Metrics::log(QStringLiteral("paste"), {{"id", meme.id}, {"fallback", true}, {"target", run->targetText}});
        return;
    }

    run->activating = DebugFlags::activatingMode();
    if (run->activating && target)
        m_desktop.activate(*target);
    run->restoreDelayMs = DebugFlags::restoreDelayMs(); // logged as set; a negative one waits for nothing
    Dispatch::after(run->activating ? 150 : 40, this, [this, run] { commandV(run); });
}

void Paster::commandV(std::shared_ptr<Run> run)
{
    const std::optional<RunningApp> front = m_desktop.frontmost();
    const bool targetIsFront = run->target ? front && front->window == run->target->window : !front;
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
    m_desktop.postCtrlV(this, [this, run, noTextFocus](bool) {
        if (noTextFocus) {
            run->keptReason = QStringLiteral("no text field has focus: meme kept on the clipboard");
            m_desktop.toast(copiedPressV, 3.0);
        }
        Dispatch::after(std::max(0, run->restoreDelayMs), this, [this, run] { restore(run); });
    });
}

void Paster::restore(std::shared_ptr<Run> run)
{
    Pasteboard &board = m_desktop.pasteboard();
    bool restored = false;
    QString reason = run->keptReason;
    if (reason.isEmpty()) {
        if (board.changeCount() != run->changeCount) {
            reason = QStringLiteral("clipboard changed by someone else");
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
