/*
 * Draws a plain-text label over a filled rounded shape, and builds the badge variant used for hot
 * keys.
 */
#include "UI/Kit/FilledLabel.h"

#include "UI/Kit/Painters.h"
#include "UI/Kit/Theme.h"

#include <QPainter>

FilledLabel::FilledLabel(const QString &text, QWidget *parent, double radius, QColor fill)
    : QLabel(text, parent), m_radius(radius), m_fill(fill)
{
    setTextFormat(Qt::PlainText);
}

// The badge starts empty for the caller to fill in. Its colour is worked out once from the
// parent's palette, so a later palette change does not reach it.
FilledLabel *FilledLabel::hotKeyBadge(QWidget *parent, double fillOpacity)
{
    auto *badge = new FilledLabel(QString(), parent, 6, Theme::faded(Theme::secondary(parent), fillOpacity));
    QFont mono = Theme::font(Theme::TextStyle::body);
    mono.setStyleHint(QFont::Monospace);
    mono.setFamilies({QStringLiteral("DejaVu Sans Mono"), QStringLiteral("monospace")});
    badge->setFont(mono);
    badge->setContentsMargins(8, 3, 8, 3);
    return badge;
}

void FilledLabel::paintEvent(QPaintEvent *event)
{
    {
        // Scoped so that this painter is finished before QLabel paints the text.
        QPainter p(this);
        Painters::roundedRect(p, rect(), m_radius, m_fill);
    }
    QLabel::paintEvent(event);
}
