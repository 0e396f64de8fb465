/*
 * Shows a frameless window that normally gets its typing through a keyboard grab, so the
 * application underneath stays active. present() shows the window and tryGrab() repeats until the
 * grab is taken, refused or out of attempts; on failure the panel takes the focus for this
 * showing. presented is emitted on each of these ways, and dismiss() undoes whichever was used.
 * m_activatedThisShowing also decides who reports that the user left: the grab's active-window
 * signal or changeEvent().
 */
#include "Panel/PickerPanel.h"

#include "Desktop/KeyboardGrab.h"
#include "Platform/SystemLog.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <QWindow>

namespace {

constexpr int kEdge = 6;               // the resize border, in pixels
constexpr int kGrabRetryMs = 5;        // while the window manager maps it
constexpr int kGrabAttempts = 200;     // a second in all
constexpr int kResizeSettledMs = 400;  // no resize for this long ends one

// Without activation the window manager is told not to give the window focus, which is why its
// keys have to come from a grab.
Qt::WindowFlags flagsFor(bool activating)
{
    Qt::WindowFlags flags = Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint;
    if (!activating)
        flags |= Qt::WindowDoesNotAcceptFocus;
    return flags;
}

QWindow *ownWindow(WId id)
{
    for (QWindow *window : QGuiApplication::allWindows())
        if (window->handle() && window->winId() == id) // winId() would create one
            return window;
    return nullptr;
}

// False for another program's window too, and for one of ours that is already destroyed.
bool isShownWindow(WId id)
{
    const QWindow *window = ownWindow(id);
    return window && window->isVisible();
}

}

PickerPanel::PickerPanel(bool activating, QWidget *parent)
    : QWidget(parent, flagsFor(activating))
    , m_activating(activating)
    , m_grab(new KeyboardGrab(this))
{
    setWindowTitle(QStringLiteral("Gorvane"));
    setAttribute(Qt::WA_ShowWithoutActivating, !activating);
    setMinimumSize(minimumSize);
    resize(defaultSize);
    setMouseTracking(true);
    // The grab is tried again the moment the window is mapped.
    create();
    // Expose events go to the native window, not to the widget, so the filter sits there; create()
    // above makes sure that window exists.
    windowHandle()->installEventFilter(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_grabRetry.setInterval(kGrabRetryMs);
    connect(&m_grabRetry, &QTimer::timeout, this, &PickerPanel::tryGrab);
    m_resizeSettled.setSingleShot(true);
    m_resizeSettled.setInterval(kResizeSettledMs);
    connect(&m_resizeSettled, &QTimer::timeout, this, [this] {
        m_userResizing = false;
        emit liveResizeEnded();
    });
    connect(m_grab, &KeyboardGrab::activeWindowChanged, this, [this](WId window) {
        // Worked out before the fields below are overwritten. If our window W closes and editor E
        // becomes active, W was ours and is no longer shown, so nothing is emitted; a later switch
        // from E to F is reported, as E was not ours.
        if (window == 0)
            return;
        // When a window of ours closes (the welcome window opening the tour),
        // the window manager hands the focus on: the user did not leave.
        const bool handedOn = m_lastActiveOurs && !isShownWindow(m_lastActive);
        m_lastActive = window;
        // Stored now, because a window that has since been destroyed can no longer be looked up.
        m_lastActiveOurs = ownWindow(window) != nullptr;
        if (handedOn)
            return;
        // When the panel has real focus, changeEvent() reports the loss, and reporting it here as
        // well would send it twice.
        if (isVisible() && window != winId() && !m_activating && !m_activatedThisShowing)
            emit resignedKey();
    });
}

PickerPanel::~PickerPanel()
{
    m_grab->release();
}

void PickerPanel::setContent(QWidget *content)
{
    if (m_content)
        m_content->deleteLater();
    m_content = content;
    layout()->addWidget(content);
}

void PickerPanel::present()
{
    // Both flags are set before show(), since expose events that follow it read them.
    m_activatedThisShowing = false;
    m_awaitingPaint = true;
    show();
    raise();
    if (m_activating) {
        activateWindow();
        emit presented();
        return;
    }
    m_grabAttempts = 0;
    tryGrab();
}

void PickerPanel::dismiss()
{
    m_grabRetry.stop();
    m_grab->release();
    hide();
    // The fallback made the window focusable; this puts it back so that the next showing starts
    // with the grab again.
    if (m_activatedThisShowing && windowHandle())
        windowHandle()->setFlag(Qt::WindowDoesNotAcceptFocus, true);
    m_activatedThisShowing = false;
}

void PickerPanel::tryGrab()
{
    // The panel can be dismissed between two tries, and a hidden window must not take the
    // keyboard.
    if (!isVisible()) {
        m_grabRetry.stop();
        return;
    }
    switch (m_grab->take(winId())) {
    case KeyboardGrab::Result::taken:
        m_grabRetry.stop();
        emit presented();
        return;
    case KeyboardGrab::Result::notViewable:
        // Normal just after show(), as the window manager maps the window in its own time. Tries
        // set off by an expose event count towards the limit too.
        if (++m_grabAttempts < kGrabAttempts) {
            m_grabRetry.start();
            return;
        }
        m_grabRetry.stop();
        fallBackToActivating("the window did not become viewable");
        return;
    // Not retried: waiting for the window to be mapped would not help here.
    case KeyboardGrab::Result::refused:
        m_grabRetry.stop();
        fallBackToActivating("another client holds the keyboard, or there is no X11 display");
        return;
    }
}

void PickerPanel::fallBackToActivating(const char *why)
{
    // Static, so the line is logged once per run of the program, even across panels.
    static bool logged = false;
    if (!logged) {
        logged = true;
        SystemLog::line(QStringLiteral("keyboard grab failed (%1): the panel takes the focus instead")
                            .arg(QLatin1String(why)));
    }
    m_activatedThisShowing = true;
    // Cleared before activateWindow(), or the window manager could withhold the focus.
    if (windowHandle())
        windowHandle()->setFlag(Qt::WindowDoesNotAcceptFocus, false);
    activateWindow();
    emit presented();
}

bool PickerPanel::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == windowHandle() && event->type() == QEvent::Expose) {
        if (m_grabRetry.isActive())
            tryGrab();
        // The exposed window is painted and flushed while this event is
        // handled: the next turn of the event loop comes after it.
        if (m_awaitingPaint && isVisible()) {
            // Cleared at once, so later exposes in the same showing do not emit painted again.
            m_awaitingPaint = false;
            QTimer::singleShot(0, this, &PickerPanel::painted);
        }
    }
    return QWidget::eventFilter(watched, event);
}

// At a width of 680, x from 0 to 5 is the left edge and 674 to 679 the right. A corner yields two
// edges, the middle none.
Qt::Edges PickerPanel::edgesAt(const QPoint &pos) const
{
    Qt::Edges edges;
    if (pos.x() < kEdge)
        edges |= Qt::LeftEdge;
    if (pos.x() >= width() - kEdge)
        edges |= Qt::RightEdge;
    if (pos.y() < kEdge)
        edges |= Qt::TopEdge;
    if (pos.y() >= height() - kEdge)
        edges |= Qt::BottomEdge;
    return edges;
}

void PickerPanel::mousePressEvent(QMouseEvent *event)
{
    // Presses that no child took land here: the background.
    if (event->button() != Qt::LeftButton || !windowHandle()) {
        QWidget::mousePressEvent(event);
        return;
    }
    if (const Qt::Edges edges = edgesAt(event->position().toPoint())) {
        // False when the platform cannot start the resize; size changes are then not taken for the
        // user's.
        m_userResizing = windowHandle()->startSystemResize(edges);
    } else {
        windowHandle()->startSystemMove();
    }
    event->accept();
}

void PickerPanel::mouseMoveEvent(QMouseEvent *event)
{
    const Qt::Edges edges = edgesAt(event->position().toPoint());
    // A corner has one edge from each pair. Top-left and bottom-right share one diagonal cursor,
    // the other two corners the opposite one.
    if ((edges & (Qt::LeftEdge | Qt::RightEdge)) && (edges & (Qt::TopEdge | Qt::BottomEdge)))
        setCursor((edges == (Qt::LeftEdge | Qt::TopEdge) || edges == (Qt::RightEdge | Qt::BottomEdge))
                      ? Qt::SizeFDiagCursor
                      : Qt::SizeBDiagCursor);
    else if (edges & (Qt::LeftEdge | Qt::RightEdge))
        setCursor(Qt::SizeHorCursor);
    else if (edges)
        setCursor(Qt::SizeVerCursor);
    else
        unsetCursor();
    QWidget::mouseMoveEvent(event);
}

void PickerPanel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Each step restarts the timer, so liveResizeEnded comes once, 400 ms after the last one.
    // Resizes made by code do not start it.
    if (m_userResizing)
        m_resizeSettled.start();
}

void PickerPanel::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // Covers showings with real focus. The visibility check keeps the panel's own hiding from
    // counting as the user leaving.
    if (event->type() == QEvent::ActivationChange && isVisible() && !isActiveWindow()
        && (m_activating || m_activatedThisShowing))
        emit resignedKey();
}

void PickerPanel::paintEvent(QPaintEvent *)
{
    // An opaque window-coloured background with a hairline border: without a
    // compositor, translucency would show black.
    QPainter painter(this);
    painter.fillRect(rect(), palette().window());
    painter.setPen(palette().color(QPalette::Mid));
    // A one-pixel outline reaches one pixel past the rectangle's size, so without the -1 the right
    // and bottom lines would fall outside the window.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}
