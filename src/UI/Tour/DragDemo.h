#pragma once
#include <QWidget>

class QVariantAnimation;

// The "Send it" card's demonstration: a small tile slides into a box labelled
// "chat" while it shrinks, sinks and fades, then starts again, for as long as
// it is shown. GUI thread only.
class DragDemo : public QWidget
{
public:
    explicit DragDemo(QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QVariantAnimation *m_slide;
};
