#pragma once
#include <QSize>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <optional>

class KeyboardGrab;

// The floating picker window: frameless, above other windows, kept off the
// task bar, moved by its background and resized from its edges.
//
// Non-activating (the default): the window never takes the focus; typing
// reaches it through a keyboard grab while the application the user came from
// keeps the focus. When the grab cannot be had the window activates for that
// showing instead. Activating: an ordinary window that takes the focus.
class PickerPanel : public QWidget
{
    Q_OBJECT
public:
    static constexpr QSize defaultSize{680, 460};
    static constexpr QSize minimumSize{500, 340};

    explicit PickerPanel(bool activating, QWidget *parent = nullptr);
    ~PickerPanel() override;

    bool activating() const { return m_activating; }
    // The content, pinned to all four edges.
    void setContent(QWidget *content);
    QWidget *content() const { return m_content; }

    // Puts it on screen in front and gives it the keyboard.
    void present();
    // Lets the keyboard go and takes it off screen. The grab is gone before
    // this returns, so keys typed for the target reach it.
    void dismiss();

signals:
    // Shown and ready for typing: the keyboard grab is held, or the window
    // was asked to take the focus.
    void presented();
    // The first paint after present() has reached the screen.
    void painted();
    // The user went elsewhere: another window became active.
    void resignedKey();
    // A resize by the user ended.
    void liveResizeEnded();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void tryGrab();
    void fallBackToActivating(const char *why);
    Qt::Edges edgesAt(const QPoint &pos) const;

    const bool m_activating;
    QWidget *m_content = nullptr;
    KeyboardGrab *m_grab;
    QTimer m_grabRetry;
    int m_grabAttempts = 0;
    bool m_activatedThisShowing = false;
    // The last window the window manager made active, and whether it was ours.
    WId m_lastActive = 0;
    bool m_lastActiveOurs = false;
    bool m_awaitingPaint = false;
    bool m_userResizing = false;
    QTimer m_resizeSettled;
};
