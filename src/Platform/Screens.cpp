/*
 * Asks Qt which screen holds the cursor and falls back to the primary one.
 */
#include "Platform/Screens.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

QScreen *Screens::underPointer()
{
    if (QScreen *screen = QGuiApplication::screenAt(QCursor::pos()))
        return screen;
    return QGuiApplication::primaryScreen();
}
