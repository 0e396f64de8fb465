/*
 * Shows one short message at a time in a window that frees itself. Showing closes the previous
 * toast, places the new one and starts a timer; the timer starts a fade, and the end of the fade
 * closes the window, which deletes it. A guarded pointer to the latest toast links the calls, so a
 * toast that has been deleted reads as null.
 */
#include "Insert/Toast.h"

#include <QCursor>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPropertyAnimation>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <cmath>

namespace {

QPointer<QWidget> gShown;

class ToastWindow : public QWidget
{
public:
    explicit ToastWindow(const QString &text)
        : QWidget(nullptr,
                  Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint
                      | Qt::WindowDoesNotAcceptFocus | Qt::WindowTransparentForInput)
    {
        setAttribute(Qt::WA_ShowWithoutActivating);
        setAttribute(Qt::WA_TranslucentBackground);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // Nobody else owns the window: close() is what frees it, after the fade or when a newer
        // toast replaces it.
        setAttribute(Qt::WA_DeleteOnClose);
        setFocusPolicy(Qt::NoFocus);

        m_label = new QLabel(text, this);
        m_label->setTextFormat(Qt::PlainText);
        m_label->setWordWrap(false);
        QFont font = m_label->font();
        font.setPixelSize(14);
        font.setWeight(QFont::Medium);
        m_label->setFont(font);
        QPalette palette = m_label->palette();
        palette.setColor(QPalette::WindowText, Qt::white);
        m_label->setPalette(palette);
        m_label->adjustSize();
        m_label->move(18, 10);
        // The label sits at (18, 10), so doubling both offsets gives even margins: a 200 by 17
        // label makes a 236 by 37 window.
        resize(m_label->width() + 36, m_label->height() + 20);

        // Without a compositor translucency shows black: the mask keeps the
        // corners round either way.
        QPainterPath path;
        path.addRoundedRect(rect(), 12, 12);
        setMask(QRegion(path.toFillPolygon().toPolygon()));
    }

    QString text() const { return m_label->text(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, int(std::lround(0.82 * 255))));
        painter.drawRoundedRect(rect(), 12, 12);
    }

private:
    QLabel *m_label;
};

QScreen *screenUnderMouse()
{
    // The pointer may be over no screen, for which screenAt returns null.
    if (QScreen *screen = QGuiApplication::screenAt(QCursor::pos()))
        return screen;
    return QGuiApplication::primaryScreen();
}

}

void Toast::show(const QString &text, double seconds)
{
    if (gShown) {
        gShown->hide();
        gShown->close();
    }
    auto *toast = new ToastWindow(text);
    if (QScreen *screen = screenUnderMouse()) {
        const QRect visible = screen->availableGeometry();
        // QRect::bottom() is top + height - 1, hence the + 1. On an available area of 1920 by 1040
        // at the origin, a 236 by 37 toast lands at x = 959 - 118 = 841 and y = 1040 - 90 - 37 =
        // 913.
        toast->move(visible.center().x() - toast->width() / 2, visible.bottom() + 1 - 90 - toast->height());
    }
    toast->show();
    toast->raise();
    gShown = toast;

    QPointer<QWidget> self(toast);
    // The toast is the timer's context, so a toast deleted early takes its pending fade with it.
    // Negative seconds count as 0.
    QTimer::singleShot(int(std::lround(std::max(0.0, seconds) * 1000)), toast, [self] {
        auto *fade = new QPropertyAnimation(self.data(), "windowOpacity", self.data());
        fade->setDuration(250);
        fade->setStartValue(1.0);
        fade->setEndValue(0.0);
        QObject::connect(fade, &QPropertyAnimation::finished, self.data(), [self] {
            // A newer toast may have taken the place by now; its pointer must stay.
            if (gShown == self)
                gShown = nullptr;
            self->close();
        });
        fade->start(QAbstractAnimation::DeleteWhenStopped);
    });
}

QWidget *Toast::current()
{
    return gShown.data();
}

QString Toast::currentText()
{
    // The cast holds because show() stores nothing but a ToastWindow in gShown. Without a toast
    // the text is empty.
    auto *toast = static_cast<ToastWindow *>(gShown.data());
    return toast ? toast->text() : QString();
}
