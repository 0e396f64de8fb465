/*
 * Paints a filled rounded shape and lets QLabel draw its plain text over it.
 */
#include "UI/FilledLabel.h"

#include "UI/Painters.h"

#include <QPainter>

FilledLabel::FilledLabel(const QString &text, QWidget *parent, double radius, QColor fill)
    : QLabel(text, parent), m_radius(radius), m_fill(fill)
{
    setTextFormat(Qt::PlainText);
}

void FilledLabel::paintEvent(QPaintEvent *event)
{
    {
        // The block ends this painter before QLabel opens its own on the same widget.
        QPainter p(this);
        Painters::roundedRect(p, rect(), m_radius, m_fill);
    }
    QLabel::paintEvent(event);
}
