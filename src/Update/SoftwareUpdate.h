#pragma once
#include "Update/SoftwareUpdateFeed.h"
#include "Update/SoftwareUpdateInstall.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace Http { class Session; }

// Updates of a self-contained install from a signed feed: checks in the
// background, downloads into a private staging folder, verifies, unpacks
// beside the running version and switches `current` over. What the program
// decides (when to install, what to announce) it answers as the Delegate;
// what the user sees of a check comes from the UserDriver.
namespace SoftwareUpdate {

// The Info keys naming the feed and the Ed25519 public key (base64).
inline constexpr char kFeedUrlKey[] = "UpdateFeedURL";
inline constexpr char kPublicKeyKey[] = "UpdatePublicKey";
// The user default (Boolean): download and install updates without asking.
inline constexpr char kAutomaticKey[] = "updateAutomatically";

struct Setup {
    QUrl feedUrl;
    QByteArray publicKey;
    QString runningVersion;
    InstallRoot install;
    // How long fetching the feed may take in all: a server that keeps
    // sending a byte now and then must not keep a check running.
    int feedDeadlineMs = 30'000;

    // From the Info keys and the install the program belongs to: nothing
    // when the feed is not an allowed address (isAllowedUrl), the key is not
    // 32 bytes of base64, or the program is not in a self-contained install.
    static std::optional<Setup> fromInfo(const QString &programPath);
};

class Delegate
{
public:
    virtual ~Delegate() = default;
    // An update is downloaded and unpacked; it would be installed when the
    // program quits. install() installs it now and starts the new version.
    // True: the delegate takes over when to call it.
    virtual bool holdUntilIdle(const QString &version, std::function<void()> install) = 0;
    // Whether scheduled updates may be announced gently instead of by a
    // dialog at once.
    virtual bool remindsGently() = 0;
    // Whether the controller's own dialog shows a scheduled update.
    virtual bool showsScheduledUpdate(bool immediateFocus) = 0;
    // An update is about to be shown; handled: by the controller's dialog.
    virtual void noteUpdateShown(bool handled, const QString &version) = 0;
    // The user answered the dialog of an update.
    virtual void userAttended() = 0;
    // The controller is done with the update it showed.
    virtual void willFinishUpdate() = 0;
};

class UserDriver
{
public:
    virtual ~UserDriver() = default;
    // answer(true): install now; answer(false): later. Called once.
    virtual void showUpdateFound(const QString &version, std::function<void(bool install)> answer) = 0;
    virtual void showUpToDate(const QString &runningVersion) = 0;
    virtual void showDownloading(const QString &version) = 0;
    // A user-initiated check or install failed; the reason in plain words.
    virtual void showFailure(const QString &reason) = 0;
};

// Main thread only; the delegate and the driver outlive it.
class Controller : public QObject
{
    Q_OBJECT
public:
    Controller(Setup setup, Delegate &delegate, UserDriver &driver, QObject *parent = nullptr);
    ~Controller() override;

    const Setup &setup() const { return m_setup; }

    // Checks in the background soon, then once a day.
    void startUpdater();
    // A background check now: an update is downloaded and held when
    // automatic, else announced.
    void checkInBackground();
    // The user's check: its answer is shown by the driver.
    void checkForUpdates();

    bool automaticallyDownloadsUpdates() const;
    void setAutomaticallyDownloadsUpdates(bool on);

    // Once `current` names the new version the event loop ends; this replaces
    // what starts it (tests): by default the launcher, when this process has
    // exited.
    void setRelaunch(std::function<void(const QString &launcher)> relaunch) { m_relaunch = std::move(relaunch); }

private:
    void fetchFeed(std::function<void(const FeedCheck &)> done);
    void offer(const FeedItem &item);
    void showFound(const FeedItem &item);
    void prepare(const FeedItem &item, std::function<void(const QString &error)> done);
    bool install(const QString &version);
    void installAtQuit();

    const Setup m_setup;
    Delegate &m_delegate;
    UserDriver &m_driver;
    std::unique_ptr<Http::Session> m_feedSession;
    std::unique_ptr<Http::Session> m_downloadSession;
    QTimer m_schedule;
    bool m_busy = false;
    std::optional<FeedItem> m_prepared; // unpacked, not yet current
    bool m_installed = false;
    std::function<void(const QString &)> m_relaunch;
};

}
