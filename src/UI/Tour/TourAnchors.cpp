/*
 * Remembers which widget, or part of one, each anchor stands for and works out the rectangles on
 * demand, so a changed layout leaves no stale positions.
 */
#include "UI/Tour/TourAnchors.h"

void TourAnchors::mark(TourAnchor anchor, QWidget *widget, Part part)
{
    m_marks.insert(anchor, Mark{widget, std::move(part)});
}

QHash<TourAnchor, QRect> TourAnchors::resolve(const QWidget *in) const
{
    QHash<TourAnchor, QRect> out;
    for (auto it = m_marks.cbegin(); it != m_marks.cend(); ++it) {
        QWidget *widget = it->widget;
        // The ancestor test also protects the mapping below, which Qt defines only towards a
        // parent of the widget.
        if (!widget || !widget->isVisibleTo(in) || !(widget == in || in->isAncestorOf(widget)))
            continue;
        std::optional<QRect> rect = it->part ? it->part() : std::optional(widget->rect());
        if (!rect)
            continue;
        out.insert(it.key(), QRect(widget->mapTo(in, rect->topLeft()), rect->size()));
    }
    return out;
}

QList<QWidget *> TourAnchors::widgets() const
{
    QList<QWidget *> out;
    // Several anchors may mark one widget; it is listed once.
    for (const Mark &mark : m_marks)
        if (mark.widget && !out.contains(mark.widget.data()))
            out.append(mark.widget);
    return out;
}
