// The tray icon: its menu, and a toast when the desktop shows no tray.
#include "App/AppDelegate.h"

#include "EventLog/Metrics.h"
#include "Insert/Toast.h"
#include "Panel/PanelController.h"
#include "Panel/PickerPanel.h"
#include "Platform/Dispatch.h"

#include <QCursor>
#include <QIcon>
#include <QJsonObject>
#include <QMenu>
#include <QPointer>
#include <QSystemTrayIcon>

namespace {

// Puts the icon in the system tray, with a menu that is rebuilt each time it is about to show, and
// opens the panel on a click. createStatusItem must run first, as popUpMenuAtMouse and
// checkStatusItemVisible use the menu and icon it makes.
QString rectText(const QRect &r)
{
    // A QRect(10, 20, 24, 24) gives {{10, 20}, {24, 24}}.
    return QStringLiteral("{{%1, %2}, {%3, %4}}").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

}

void AppDelegate::createStatusItem()
{
    m_statusItem = new QSystemTrayIcon;
    QIcon icon(QStringLiteral(":/menubar.png"));
    if (icon.isNull())
        icon = QIcon::fromTheme(QStringLiteral("face-smile"));
    m_statusItem->setIcon(icon);
    m_statusItem->setToolTip(QStringLiteral("Gorvane"));
    m_menu = std::make_unique<QMenu>();
    connect(m_menu.get(), &QMenu::aboutToShow, this, [this] { buildMenu(*m_menu); });
    // The menu took the keyboard from a panel it opened over: give it back.
    connect(m_menu.get(), &QMenu::aboutToHide, this, [this] {
        // aboutToHide comes while the menu is still open, so the panel is presented in a later
        // turn of the main loop, if it is still visible then.
        Dispatch::main([self = QPointer<AppDelegate>(this)] {
            if (self && self->m_controller->isVisible())
                self->m_controller->panel().present();
        });
    });
    buildMenu(*m_menu); // some trays read the menu before it first opens
    // The tray icon does not take ownership of the menu; m_menu keeps it alive.
    m_statusItem->setContextMenu(m_menu.get());
    connect(m_statusItem, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger)
            showPanelNow();
    });
    m_statusItem->show();
}

void AppDelegate::popUpMenuAtMouse()
{
    // popup() returns at once and emits aboutToShow, so this menu is rebuilt too.
    m_menu->popup(QCursor::pos());
}

void AppDelegate::checkStatusItemVisible()
{
    const bool hidden = !QSystemTrayIcon::isSystemTrayAvailable();
    Metrics::log(QStringLiteral("status_item"),
                 {{"frame", rectText(m_statusItem->geometry())}, {"hidden", hidden}, {"notch", 0}});
    // The metric is logged on each call, the toast shown only once.
    if (hidden && !m_trayMissingShown) {
        m_trayMissingShown = true;
        Toast::show(QStringLiteral("There is no system tray, so the Gorvane icon is hidden. Start Gorvane again to "
                                   "open the panel, or use ⋯ in the panel for the menu."),
                    6);
    }
}
