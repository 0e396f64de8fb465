/*
 * Lays a thin bar over a scroll area and keeps it in step with the area's own hidden bar. Changes
 * of range and value flow in from that bar, and dragging flows back to it. Pointer events,
 * scrolling and a linger timer each update their part of the state and then call showIfWanted,
 * which alone decides whether the bar shows.
 */
#include "UI/Kit/OverlayScrollBar.h"

#include "UI/Kit/Theme.h"

#include <QAbstractScrollArea>
#include <QEvent>

namespace {

constexpr int lingerMs = 900;

QString rgba(QColor c)
{
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

}

OverlayScrollBar::OverlayScrollBar(QAbstractScrollArea *area) : QScrollBar(Qt::Vertical, area), m_area(area)
{
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    const QColor handle = Theme::secondary(area);
    setStyleSheet(QStringLiteral("QScrollBar:vertical { background: transparent; width: %1px; margin: 0; }"
                                 "QScrollBar::handle:vertical { background: %2; border-radius: %3px; min-height: 28px; }"
                                 "QScrollBar::handle:vertical:hover, QScrollBar::handle:vertical:pressed { background: %4; }"
                                 "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
                                 "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }")
                      .arg(thickness)
                      .arg(rgba(Theme::faded(handle, 0.45)))
                      .arg(thickness / 2)
                      .arg(rgba(Theme::faded(handle, 0.75))));
    hide();

    // The area's bar holds the position; this one mirrors it both ways.
    QScrollBar *own = area->verticalScrollBar();
    // The area's bar knows the content's size, so range and steps are copied from it one way. A
    // range that shrinks to nothing hides the bar.
    connect(own, &QScrollBar::rangeChanged, this, [this, own](int min, int max) {
        setRange(min, max);
        setPageStep(own->pageStep());
        setSingleStep(own->singleStep());
        showIfWanted();
    });
    connect(own, &QScrollBar::valueChanged, this, [this](int value) {
        setValue(value);
        scrolled();
    });
    // The two connections do not loop, since setValue() signals only a real change: the area's bar
    // moves to 120, this one follows, and its echo of 120 changes nothing.
    connect(this, &QScrollBar::valueChanged, own, &QScrollBar::setValue);
    // Letting go of the handle starts the linger, so the bar does not vanish at once when the
    // pointer is elsewhere.
    connect(this, &QScrollBar::sliderReleased, this, &OverlayScrollBar::scrolled);

    m_linger.setSingleShot(true);
    m_linger.setInterval(lingerMs);
    // A single-shot timer is already inactive when it times out, so this check can hide the bar.
    connect(&m_linger, &QTimer::timeout, this, &OverlayScrollBar::showIfWanted);
    // Both are watched: the area for the pointer entering and leaving, the viewport for its size.
    area->installEventFilter(this);
    area->viewport()->installEventFilter(this);
}

bool OverlayScrollBar::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Resize:
        if (watched == m_area->viewport())
            place();
        break;
    case QEvent::Enter:
        if (watched == m_area) {
            m_overArea = true;
            showIfWanted();
        }
        break;
    case QEvent::Leave:
        if (watched == m_area) {
            m_overArea = false;
            showIfWanted();
        }
        break;
    default: break;
    }
    return QScrollBar::eventFilter(watched, event);
}

void OverlayScrollBar::enterEvent(QEnterEvent *event)
{
    m_overBar = true;
    QScrollBar::enterEvent(event);
    showIfWanted();
}

void OverlayScrollBar::leaveEvent(QEvent *event)
{
    m_overBar = false;
    QScrollBar::leaveEvent(event);
    showIfWanted();
}

void OverlayScrollBar::place()
{
    // The viewport's geometry is in the area's coordinates, as is this bar's. For a viewport 300
    // wide from 0, x is 299 + 1 - 3 - 8 = 289, so the bar covers 289 to 296 with 3 pixels free.
    const QRect port = m_area->viewport()->geometry();
    setGeometry(port.right() + 1 - margin - thickness, port.top() + margin, thickness, port.height() - 2 * margin);
    raise();
}

void OverlayScrollBar::scrolled()
{
    // start() restarts a running timer, so the linger counts from the last movement.
    m_linger.start();
    showIfWanted();
}

void OverlayScrollBar::showIfWanted()
{
    // With nothing to scroll, the bar stays hidden even under the pointer.
    const bool wanted = maximum() > minimum()
                     && (m_overArea || m_overBar || isSliderDown() || m_linger.isActive());
    // Placed again before it appears, because a viewport that moved without resizing sends no
    // event handled here.
    if (wanted && !isVisible())
        place();
    setVisible(wanted);
}
