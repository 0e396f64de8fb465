#pragma once
#include <QScrollBar>
#include <QTimer>

class QAbstractScrollArea;

// A thin scroll bar laid over the right edge of a scroll area's viewport, so
// the content keeps the area's whole width whether or not it scrolls. It shows
// while the content scrolls and while the pointer is over the area, and drives
// the area's own bar, which stays hidden. GUI thread only.
class OverlayScrollBar : public QScrollBar
{
public:
    explicit OverlayScrollBar(QAbstractScrollArea *area);

    static constexpr int thickness = 8;
    static constexpr int margin = 3; // from the viewport's edges

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void place();
    void scrolled();
    void showIfWanted();

    QAbstractScrollArea *m_area;
    QTimer m_linger;
    bool m_overArea = false;
    bool m_overBar = false;
};
