// The program's services, made and started in order.
#include "App/AppDelegate.h"

#include "App/Updater.h"

#include "EventLog/Metrics.h"
#include "Insert/Toast.h"
#include "Panel/PanelController.h"
#include "Desktop/Accessibility.h"
#include "Platform/Defaults.h"
#include "Platform/Dispatch.h"
#include "Platform/Info.h"
#include "Platform/Paths.h"
#include "Search/LocalIndex.h"
#include "UI/Picker/GridGeometry.h"

#include <QDir>
#include <QGuiApplication>
#include <QJsonObject>
#include <QPointer>
#include <QMenu>
#include <QScreen>
#include <QSystemTrayIcon>

// openIndex starts as the real opener; a replacement has to be set before launching, which calls
// reloadIndex().
AppDelegate::AppDelegate(QStringList arguments, QObject *parent)
    : QObject(parent)
    , openIndex(&LocalIndex::open)
    , m_arguments(std::move(arguments))
{
}

// The tray icon is a plain pointer, deleted here while the members are still alive, m_menu among
// them. Deleting it is harmless when no icon was made.
AppDelegate::~AppDelegate()
{
    delete m_statusItem;
}

QString AppDelegate::noGlobalKeysText()
{
    return QStringLiteral("This session has no global shortcuts. Bind “quodlin --show” to a shortcut in your "
                          "desktop's keyboard settings: it opens the panel.");
}

QString AppDelegate::badSettingsText()
{
    return QStringLiteral("Your settings could not be read, so Gorvane uses its defaults. The old file is kept "
                          "beside the new one.");
}

QString AppDelegate::appFile(const QString &name)
{
    return QDir(Paths::appSupport()).filePath(name);
}

void AppDelegate::applicationDidFinishLaunching()
{
    // Thumbnails decoded no larger than the grid's tiles draw them.
    qreal pixelRatio = 1;
    // Takes the densest screen, so thumbnails are sharp on each screen present at start. A side of
    // 101 at a ratio of 1.5 would give 151.5, rounded up to 152.
    for (const QScreen *screen : QGuiApplication::screens())
        pixelRatio = std::max(pixelRatio, screen->devicePixelRatio());
    m_store.thumbnailSide = int(std::ceil(GridGeometry::itemSide * pixelRatio));
    m_controller = std::make_unique<PanelController>(m_store, m_userData, m_learning);
    // The callbacks below are kept by other objects. The QPointer turns null when this object is
    // destroyed, so a late call does nothing.
    QPointer<AppDelegate> self(this);
    // Holds a reference to the controller, so the controller is made first; the order of the
    // members in the class also destroys the commands before it.
    m_commands = std::make_unique<CollectionCommands>(m_userCollections, *m_controller, m_dialogs, [self] {
        if (self)
            self->applyCollections();
    });
    m_controller->model().onImport = [self] {
        if (self && self->m_commands)
            self->m_commands->importCollection();
    };
    // Set before registerHotKey() below, so the first press already finds its handler.
    m_hotKey.onPress = [self](Instant at) {
        if (self)
            self->togglePanel(at);
    };
    m_controller->model().onChangeHotKey = [self] {
        if (self)
            self->recordHotKey();
    };
    registerHotKey();
    createStatusItem();
    for (int ms : {1500, 6000})
        Dispatch::after(ms, this, [this] { checkStatusItemVisible(); });
    // Queued, so settingsDidChange() runs from the event loop, after the code that changed the
    // setting has finished its own steps.
    connect(&DebugFlags::notifier(), &DebugFlags::Notifier::DebugFlagsDidChange, this,
            &AppDelegate::settingsDidChange, Qt::QueuedConnection);

    m_controller->model().onShowMenu = [self] {
        if (self)
            self->popUpMenuAtMouse();
    };
    m_controller->model().onImportMine = [self] {
        if (self)
            self->openMine();
    };
    m_controller->model().setMine(m_mineLibrary.memes());
    reloadIndex();
    reloadCollections();
    m_learning.start();
    m_store.trimFullCache();
    if (Defaults::standard().takeBadFileNotice())
        Toast::show(badSettingsText(), 6);

    updater().isIdle = [self] { return self && self->isIdleForUpdate(); };
    // Kept in a local because it is needed twice: for the notice here and for skipping the
    // greeting at the end.
    const bool quietRelaunch = Updater::takeQuietRelaunch();
    if (quietRelaunch) {
        // A version that is not a string leaves the place empty, and the notice is shown all the
        // same.
        const QJsonValue version = Info::value(QStringLiteral("CFBundleShortVersionString"));
        const QString text = QStringLiteral("Gorvane updated to ") + (version.isString() ? version.toString() : QString())
            + QLatin1Char('.');
        Dispatch::after(1000, this, [text] { Toast::show(text, 3); });
    }
    if (!Accessibility::isProcessTrusted())
        Metrics::log(QStringLiteral("accessibility"), {{"trusted", false}});

    // The query is looked at only together with show, and is sent a second after the panel, so the
    // panel has been asked to open by then.
    const StartOptions start = StartOptions::fromArguments(m_arguments);
    if (start.show) {
        Dispatch::after(1000, this, [this] { showPanelNow(); });
        if (const std::optional<QString> text = start.query)
            Dispatch::after(2000, this, [this, text = *text] { searchFromCommandLine(text); });
    }
    // Someone who has not finished both the welcome and the tour is still greeted after an update.
    if (quietRelaunch && DebugFlags::onboarded() && DebugFlags::tourSeen())
        return;
    // A start that asks for the panel skips the greeting too, unless it asks for the welcome
    // window or the user has not been through it yet.
    if (start.show && !start.onboarding && DebugFlags::onboarded())
        return;
    greet();
}

// Launching calls this to set isIdle, so the updater exists from then on at the latest.
Updater &AppDelegate::updater()
{
    if (!m_updater)
        m_updater = std::make_unique<Updater>();
    return *m_updater;
}

// False until launching has made the controller. The panel must have been hidden for more than 30
// seconds; exactly 30000 ms is not enough. An invalid time makes msecsTo() give 0, which counts as
// not idle.
bool AppDelegate::isIdleForUpdate(const QDateTime &now) const
{
    // A restart would cut an import or a tagging retry off halfway, or take
    // the welcome window away from the user, reopened from the tray.
    return m_controller && !m_controller->isVisible() && m_controller->lastHidden().msecsTo(now) > 30000
        && DebugFlags::onboarded() && DebugFlags::tourSeen() && !(m_commands && m_commands->importing())
        && !m_onboarding.window();
}
