#pragma once
#include "App/UpdaterDialogs.h"
#include "Update/SoftwareUpdate.h"

#include <QCoreApplication>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

// Between the program and its software updates: starts the update controller
// when the program can update itself, announces what the controller leaves to
// the program, and holds a downloaded update until the program is idle, then
// installs it and marks the next start as a quiet relaunch. Main thread only.
class Updater : public QObject, public SoftwareUpdate::Delegate
{
    Q_OBJECT
public:
    // The user default written just before a held update is installed, and
    // the version it installs, so that a failed install is not greeted as done.
    static constexpr char kQuietRelaunchKey[] = "quietRelaunchAfterUpdate";
    static constexpr char kQuietRelaunchVersionKey[] = "quietRelaunchVersion";
    static constexpr int kIdleCheckMs = 20 * 1000;

    // programPath: the running program (tests name another).
    explicit Updater(const QString &programPath = QCoreApplication::applicationFilePath());
    ~Updater() override;

    // Present only when Info names a usable feed and key and the program can
    // replace itself; without it the menu shows no update items.
    std::unique_ptr<SoftwareUpdate::Controller> controller;
    // The display version of an update the program announces itself.
    std::optional<QString> pendingVersion;
    // The idle rule; the start-up installs the program's own.
    std::function<bool()> isIdle = [] { return false; };
    // Installs the held update at once and starts the new version.
    std::function<void()> installNow;
    // Asks the idle rule every 20 seconds while an update is held.
    std::unique_ptr<QTimer> idleTimer;
    // The version installNow installs.
    QString heldVersion;

    // For the menu.
    bool hasController() const { return controller != nullptr; }
    // The user's "Check for Updates…": a dialog answers it.
    void checkForUpdates();
    // The "Install updates automatically" setting.
    bool automaticallyUpdates() const;
    void setAutomaticallyUpdates(bool on);

    // The controller's notices.
    bool holdUntilIdle(const QString &version, std::function<void()> install) override;
    bool remindsGently() override { return true; }
    bool showsScheduledUpdate(bool immediateFocus) override { return immediateFocus; }
    void noteUpdateShown(bool handled, const QString &version) override;
    void userAttended() override { clearPendingVersion(); }
    void willFinishUpdate() override { clearPendingVersion(); }

    void clearPendingVersion();
    // Installs the held update when the idle rule allows it.
    void installIfIdle();

    // At start: whether this start is the quiet relaunch of an update, which
    // is when the flag is set and the running version is the one it installed.
    // Removes the flag either way; a failed update is logged.
    static bool takeQuietRelaunch();

private:
    UpdaterDialogs m_dialogs;
};
