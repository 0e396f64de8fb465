#pragma once
#include <QColor>
#include <QLabel>

// A plain-text label on a filled rounded shape: a hot key's badge, a step's
// number.
class FilledLabel : public QLabel
{
public:
    FilledLabel(const QString &text, QWidget *parent, double radius, QColor fill);

    // A hot key's label in monospace on the secondary colour at that opacity.
    static FilledLabel *hotKeyBadge(QWidget *parent, double fillOpacity);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double m_radius;
    QColor m_fill;
};
