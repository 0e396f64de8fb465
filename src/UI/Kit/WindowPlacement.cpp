#include "UI/Kit/WindowPlacement.h"

#include "Platform/Screens.h"

#include <QCoreApplication>
#include <QScreen>
#include <QWidget>

namespace WindowPlacement {

void centre(QWidget *window)
{
    QScreen *screen = Screens::underPointer();
    if (!screen)
        return;
    QRect frame(QPoint(), window->size());
    frame.moveCenter(screen->availableGeometry().center());
    window->move(frame.topLeft());
}

void fitHeight(QWidget *window, int width)
{
    // Layouts learn of a shown or hidden row, or a new text, through posted
    // requests: take them first, so the height is that of what shows.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    window->setFixedWidth(width);
    const int height = window->heightForWidth(width);
    window->setFixedHeight(height > 0 ? height : window->sizeHint().height());
}

void front(QWidget *window)
{
    // A minimised window stays out of sight through show and raise.
    if (window->isMinimized())
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->activateWindow();
}

}
