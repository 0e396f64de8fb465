#include "App/AppIdentity.h"

#include <QApplication>
#include <QIcon>

void AppIdentity::apply()
{
    QApplication::setApplicationName(QStringLiteral("Quodlin"));
    // No display name: Qt would append it to every window's own title.
    QApplication::setDesktopFileName(QStringLiteral("quodlin"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/quodlin.png")));
}
