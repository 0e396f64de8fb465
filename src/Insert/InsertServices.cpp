#include "Insert/InsertServices.h"

#include "Insert/Toast.h"
#include "Platform/KeySynth.h"

#include <QAbstractNativeEventFilter>
#include <QDrag>
#include <QGuiApplication>
#include <QMimeData>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <xcb/xcb.h>

#include <cstdlib>

namespace {

// exec returns at the drop, before another application has fetched the data,
// so the drag and its data stay until the receiver says it has finished
// (XdndFinished); at the latest they go after two minutes, once a promise's
// wait for its download is long over.
class DragRelease : public QObject, public QAbstractNativeEventFilter
{
public:
    explicit DragRelease(QDrag *drag)
        : QObject(drag)
        , m_drag(drag)
        , m_finished(Workspace::atom("XdndFinished"))
    {
        QCoreApplication::instance()->installNativeEventFilter(this);
        QTimer::singleShot(120000, this, [this] { m_drag->deleteLater(); });
    }
    ~DragRelease() override { QCoreApplication::instance()->removeNativeEventFilter(this); }

    bool nativeEventFilter(const QByteArray &type, void *message, qintptr *) override
    {
        if (type != "xcb_generic_event_t" || !m_finished)
            return false;
        const auto *event = static_cast<const xcb_generic_event_t *>(message);
        if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE
            && reinterpret_cast<const xcb_client_message_event_t *>(event)->type == m_finished)
            m_drag->deleteLater(); // after Qt has handled the message
        return false;
    }

private:
    QDrag *m_drag;
    std::uint32_t m_finished;
};

class SystemDesktop : public InsertDesktop
{
public:
    Pasteboard &pasteboard() override { return Pasteboard::general(); }
    bool trusted() override { return Accessibility::isProcessTrusted(); }
    std::optional<RunningApp> frontmost() override { return Workspace::frontmost(); }
    void activate(const RunningApp &app) override { Workspace::activate(app); }

    Accessibility::Focus focus(const std::optional<RunningApp> &app) override
    {
        if (!app || !trusted())
            return Accessibility::Focus::unknown;
        return Accessibility::focusOf(app->pid);
    }

    void postCtrlV(QObject *context, std::function<void(bool)> done) override
    {
        KeySynth::postCtrlVWhenReleased(context, std::move(done));
    }

    bool leftButtonHeld() override
    {
        // Asked of the server: the button may have been released over another
        // window while we waited.
        if (const auto x = Workspace::x11()) {
            xcb_query_pointer_reply_t *reply =
                xcb_query_pointer_reply(x->connection, xcb_query_pointer(x->connection, x->root), nullptr);
            if (reply) {
                const bool held = reply->mask & XCB_BUTTON_MASK_1;
                std::free(reply);
                return held;
            }
        }
        return QGuiApplication::mouseButtons() & Qt::LeftButton;
    }

    void toast(const QString &text, double seconds) override { Toast::show(text, seconds); }

    Qt::DropAction drag(QWidget *source, std::unique_ptr<QMimeData> data, const QPixmap &thumb) override
    {
        auto *drag = new QDrag(source);
        drag->setMimeData(data.release());
        if (!thumb.isNull())
            drag->setPixmap(thumb.scaled(96, 96, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        QPointer<QDrag> kept(drag);
        const Qt::DropAction action = drag->exec(Qt::CopyAction, Qt::CopyAction);
        if (kept) // Qt itself lets a cancelled drag go
            new DragRelease(kept);
        return action;
    }
};

}

InsertDesktop &InsertDesktop::system()
{
    static SystemDesktop desktop;
    return desktop;
}
