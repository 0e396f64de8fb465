/*
 * Ties the update controller to the program's idle state and to what the user sees. Given a usable
 * setup, the constructor starts the controller, which reports back through the Delegate methods;
 * holdUntilIdle keeps the install function and polls until installIfIdle may run it. Two user
 * defaults written just before the install carry the result into the next start, where
 * takeQuietRelaunch compares them with the running version. Without a controller, checks and
 * setting changes do nothing and the setting reads as off.
 */
#include "App/Updater.h"

#include "EventLog/Metrics.h"
#include "Insert/Toast.h"
#include "Platform/Defaults.h"
#include "Platform/Dispatch.h"
#include "Platform/Info.h"
#include "Platform/SystemLog.h"

#include <QPointer>

namespace {

// Nothing when Info's value is missing or not text.
std::optional<QString> runningVersion()
{
    const QJsonValue version = Info::value(QStringLiteral("CFBundleShortVersionString"));
    return version.isString() ? std::optional(version.toString()) : std::nullopt;
}

}

Updater::Updater(const QString &programPath)
{
    auto setup = SoftwareUpdate::Setup::fromInfo(programPath);
    if (!setup)
        return;
    Defaults &defaults = Defaults::standard();
    const QString automatic = QLatin1String(SoftwareUpdate::kAutomaticKey);
    // Automatic updates start out on, but only where no value is stored, so a user who turned them
    // off keeps that choice.
    if (defaults.value(automatic).isUndefined())
        defaults.set(automatic, true);
    controller = std::make_unique<SoftwareUpdate::Controller>(std::move(*setup), *this, m_dialogs);
    controller->startUpdater();
}

Updater::~Updater() = default;

void Updater::checkForUpdates()
{
    if (controller)
        controller->checkForUpdates();
}

bool Updater::automaticallyUpdates() const
{
    return controller && controller->automaticallyDownloadsUpdates();
}

void Updater::setAutomaticallyUpdates(bool on)
{
    if (controller)
        controller->setAutomaticallyDownloadsUpdates(on);
}

bool Updater::holdUntilIdle(const QString &version, std::function<void()> install)
{
    // A second call replaces the function, the version and the timer of the first, so one update
    // at most is held.
    installNow = std::move(install);
    heldVersion = version;
    pendingVersion = version;
    idleTimer = std::make_unique<QTimer>();
    idleTimer->setInterval(kIdleCheckMs);
    // The call posted below may run after this object is gone; the guarded pointer is null by then
    // and the call does nothing.
    QPointer<Updater> self(this);
    connect(idleTimer.get(), &QTimer::timeout, this, [self] {
        if (self)
            self->installIfIdle();
    });
    idleTimer->start();
    // An idle program installs now rather than at the first firing.
    Dispatch::main([self] {
        if (self)
            self->installIfIdle();
    });
    return true;
}

void Updater::noteUpdateShown(bool handled, const QString &version)
{
    // When handled is true there is nothing left to announce. Otherwise the version also stays in
    // pendingVersion, so the menu still offers it after the toast has gone.
    if (handled)
        return;
    pendingVersion = version;
    Toast::show(QStringLiteral("Gorvane ") + version + QStringLiteral(" is ready. System tray icon (or ⋯) → Install update."), 6);
}

void Updater::clearPendingVersion()
{
    pendingVersion.reset();
}

void Updater::installIfIdle()
{
    // Reached from the timer and from the posted call. Whichever first finds the program idle
    // empties installNow, and a later call stops here.
    if (!installNow || !isIdle())
        return;
    idleTimer.reset();
    // Emptied before the call, so nothing that runs during the install can start it again.
    const std::function<void()> install = std::exchange(installNow, nullptr);
    Defaults::standard().setValues({{QLatin1String(kQuietRelaunchKey), true},
                                    {QLatin1String(kQuietRelaunchVersionKey), heldVersion}});
    Metrics::log(QStringLiteral("update_install"), {{QStringLiteral("from"), runningVersion().value_or(QStringLiteral("?"))},
                                                    {QStringLiteral("silent"), true}});
    install();
}

bool Updater::takeQuietRelaunch()
{
    Defaults &defaults = Defaults::standard();
    const QString flagKey = QLatin1String(kQuietRelaunchKey);
    const QString versionKey = QLatin1String(kQuietRelaunchVersionKey);
    const bool flagged = defaults.boolValue(flagKey);
    const std::optional<QString> target = defaults.stringValue(versionKey);
    // Both values are already read, so the keys can go on every path; a flag left behind would be
    // taken up by a later, ordinary start.
    if (!defaults.value(flagKey).isUndefined())
        defaults.remove(flagKey);
    if (!defaults.value(versionKey).isUndefined())
        defaults.remove(versionKey);
    if (!flagged)
        return false;
    const std::optional<QString> running = runningVersion();
    // The test for a target matters because two empty optionals compare equal. With target 2.1 and
    // 2.0 still running, the failure is logged and the start counts as ordinary.
    if (target && target == running)
        return true;
    SystemLog::line(QStringLiteral("The update to %1 did not install; still running %2")
                        .arg(target.value_or(QStringLiteral("?")), running.value_or(QStringLiteral("?"))));
    return false;
}
