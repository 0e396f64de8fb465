#pragma once
#include "UI/Model/TourStep.h"

#include <QHash>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <functional>
#include <optional>

// Where the elements a tour step can spotlight are: each anchor names a
// widget and, for a part of it, a rectangle in the widget's coordinates. The
// tour layer resolves them in its own coordinates whenever it draws.
class TourAnchors
{
public:
    using Part = std::function<std::optional<QRect>()>;

    // A later mark of the same anchor replaces the earlier one.
    void mark(TourAnchor anchor, QWidget *widget, Part part = {});

    // The anchors shown now, in the coordinates of `in`: an anchor whose
    // widget is hidden, gone or whose part is not shown is left out.
    QHash<TourAnchor, QRect> resolve(const QWidget *in) const;
    // The marked widgets still alive, so a layer can follow their moves.
    QList<QWidget *> widgets() const;

private:
    struct Mark
    {
        QPointer<QWidget> widget;
        Part part;
    };
    QHash<TourAnchor, Mark> m_marks;
};
