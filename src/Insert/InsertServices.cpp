/*
 * Connects the desktop interface used by pasting and dragging to the real session. Most calls go
 * straight to the desktop helpers; focus() adds a second guess and drag() manages the life of the
 * QDrag.
 */
#include "Insert/InsertServices.h"

#include "Desktop/DragKeeper.h"
#include "Desktop/KeySynth.h"
#include "Desktop/SystemPasteboard.h"
#include "Insert/Toast.h"

#include <QDrag>
#include <QGuiApplication>
#include <QMimeData>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace {

class SystemDesktop : public InsertDesktop
{
public:
    Pasteboard &pasteboard() override { return SystemPasteboard::general(); }
    bool trusted() override { return Accessibility::isProcessTrusted(); }
    std::optional<RunningApp> frontmost() override { return Workspace::frontmost(); }
    void activate(const RunningApp &app) override { Workspace::activate(app); }

    Accessibility::Focus focus(const std::optional<RunningApp> &app) override
    {
        if (!app || !trusted())
            return Accessibility::Focus::unknown;
        // When the focused element gives no answer, the decision falls back to the application's
        // identity and whether it is the desktop window.
        const Accessibility::Focus focus = Accessibility::focusOf(app->pid);
        return focus == Accessibility::Focus::unknown
            ? Accessibility::withoutFocusedElement(app->bundleID, app->desktopWindow)
            : focus;
    }

    void postCtrlV(QObject *context, std::function<void(bool)> done) override
    {
        KeySynth::postCtrlVWhenReleased(context, std::move(done));
    }

    bool leftButtonHeld() override { return Workspace::leftButtonHeld(); }

    void toast(const QString &text, double seconds) override { Toast::show(text, seconds); }

    Qt::DropAction drag(QWidget *source, std::unique_ptr<QMimeData> data, const DragImage &image) override
    {
        auto *drag = new QDrag(source);
        // QDrag takes ownership of the data, hence release().
        drag->setMimeData(data.release());
        if (!image.pixmap.isNull()) {
            drag->setPixmap(image.pixmap);
            drag->setHotSpot(image.hotSpot);
        }
        // The drag may be deleted while exec() runs its event loop; the guarded pointer then turns
        // null, and release is left alone.
        QPointer<QDrag> kept(drag);
        DragRelease *release = DragKeeper::watch(drag);
        // Copy is the only action offered, so a receiver cannot ask for a move.
        const Qt::DropAction action = drag->exec(Qt::CopyAction, Qt::CopyAction);
        if (kept) // Qt itself lets a cancelled drag go
            release->releaseWhenFinished();
        return action;
    }
};

}

InsertDesktop &InsertDesktop::system()
{
    // Created on the first call and kept until the program exits, so the reference can be stored.
    static SystemDesktop desktop;
    return desktop;
}
