/*
 * Draws the looping drag from one number: an endless animation runs from 0 to 1, each new value
 * asks for a repaint, and painting derives the tile's place, size and opacity from it. Showing the
 * widget starts the animation if the theme allows animations, and hiding it stops it. While it is
 * not running, the tile is painted at its start.
 */
#include "UI/Tour/DragDemo.h"

#include "Platform/EmojiFont.h"
#include "UI/Kit/Theme.h"
#include "UI/Tour/TourCard.h"

#include <QPainter>
#include <QVariantAnimation>

DragDemo::DragDemo(QWidget *parent) : QWidget(parent), m_slide(new QVariantAnimation(this))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_slide->setStartValue(0.0);
    m_slide->setEndValue(1.0);
    m_slide->setDuration(1300);
    m_slide->setEasingCurve(QEasingCurve::InOutQuad);
    // Jumps back to the start at each loop, as a drag would.
    m_slide->setLoopCount(-1);
    connect(m_slide, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
}

// The card's width less its margins of 14 on both sides: 330 - 28 = 302.
QSize DragDemo::sizeHint() const { return {TourCard::width - 28, 56}; }
QSize DragDemo::minimumSizeHint() const { return {0, 56}; }

void DragDemo::showEvent(QShowEvent *)
{
    if (Theme::animations())
        m_slide->start();
}

void DragDemo::hideEvent(QHideEvent *) { m_slide->stop(); }

void DragDemo::paintEvent(QPaintEvent *)
{
    // 0 is the tile at its start, 1 the tile dropped into the chat box.
    const double go = m_slide->state() == QAbstractAnimation::Running ? m_slide->currentValue().toDouble() : 0.0;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF centre = QRectF(rect()).center();
    const QColor secondary = Theme::secondary(this);

    const QRectF chat(centre.x() + 80 - 60, centre.y() - 25, 120, 50);
    p.setPen(Qt::NoPen);
    p.setBrush(Theme::faded(secondary, 0.18));
    p.drawRoundedRect(chat, 12, 12);

    p.setFont(Theme::font(Theme::TextStyle::caption2));
    p.setPen(secondary);
    p.drawText(QRectF(centre.x() + 80 - 40, centre.y() - 17 - 10, 80, 20), Qt::AlignCenter, QStringLiteral("chat"));

    // Halfway, at 0.5, the tile is 5 left of the centre and 3 below it, at 0.875 of its size and
    // 0.775 opacity. At 1 it is at x +82, over the box centred on +80.
    p.save();
    p.translate(centre + QPointF(-92 + 174 * go, 6 * go));
    const double scale = 1 - 0.25 * go;
    // Scaled after the move, so the offsets stay unscaled and the tile shrinks about its own
    // middle.
    p.scale(scale, scale);
    p.setOpacity(1 - 0.45 * go);
    const QRectF tile(-18, -18, 36, 36);
    p.setPen(Qt::NoPen);
    p.setBrush(Theme::faded(Theme::accent(this), 0.85));
    p.drawRoundedRect(tile, 7, 7);
    QFont emoji(EmojiFont::family());
    emoji.setPixelSize(20);
    p.setFont(emoji);
    // Text is drawn with the pen, even a colour glyph.
    p.setPen(Theme::primary(this));
    p.drawText(tile, Qt::AlignCenter, QStringLiteral("🙂"));
    p.restore();
}
