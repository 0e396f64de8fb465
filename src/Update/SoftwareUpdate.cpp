#include "Update/SoftwareUpdate.h"

#include "Platform/Defaults.h"
#include "Platform/Dispatch.h"
#include "Platform/Http.h"
#include "Platform/Info.h"
#include "Platform/SystemLog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPointer>

namespace {

// The first background check waits until the start-up's own work is done.
constexpr int kFirstCheckMs = 60 * 1000;
constexpr int kCheckIntervalMs = 24 * 60 * 60 * 1000;

QString fetchError(const Http::Response &response)
{
    if (response.outcome == Http::Outcome::tooLarge)
        return QStringLiteral("The update server sent more than was expected.");
    if (response.completed())
        return QStringLiteral("The update server answered with status %1.").arg(response.status);
    if (response.outcome == Http::Outcome::timedOut)
        return QStringLiteral("The update server did not answer in time.");
    return QStringLiteral("The update server could not be reached: %1").arg(response.error);
}

}

std::optional<SoftwareUpdate::Setup> SoftwareUpdate::Setup::fromInfo(const QString &programPath)
{
    const QJsonValue key = Info::value(QLatin1String(kPublicKeyKey));
    const QJsonValue feed = Info::value(QLatin1String(kFeedUrlKey));
    const QJsonValue version = Info::value(QStringLiteral("CFBundleShortVersionString"));
    if (!key.isString() || !feed.isString() || !isAllowedUrl(feed.toString()))
        return std::nullopt;
    const QByteArray publicKey = decodePublicKey(key.toString());
    if (publicKey.isEmpty())
        return std::nullopt;
    auto install = InstallRoot::containing(programPath);
    if (!install)
        return std::nullopt;
    return Setup{QUrl(feed.toString(), QUrl::StrictMode), publicKey, version.toString(), *install};
}

SoftwareUpdate::Controller::Controller(Setup setup, Delegate &delegate, UserDriver &driver, QObject *parent)
    : QObject(parent), m_setup(std::move(setup)), m_delegate(delegate), m_driver(driver),
      m_feedSession(std::make_unique<Http::Session>())
{
    m_relaunch = relaunchAtExit;
    connect(&m_schedule, &QTimer::timeout, this, [this] {
        m_schedule.start(kCheckIntervalMs);
        checkInBackground();
    });
    m_schedule.setSingleShot(true);
    if (QCoreApplication::instance())
        connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, &Controller::installAtQuit);
}

SoftwareUpdate::Controller::~Controller() = default;

void SoftwareUpdate::Controller::startUpdater()
{
    m_schedule.start(kFirstCheckMs);
}

bool SoftwareUpdate::Controller::automaticallyDownloadsUpdates() const
{
    return Defaults::standard().boolValue(QLatin1String(kAutomaticKey));
}

void SoftwareUpdate::Controller::setAutomaticallyDownloadsUpdates(bool on)
{
    Defaults::standard().set(QLatin1String(kAutomaticKey), on);
}

void SoftwareUpdate::Controller::fetchFeed(std::function<void(const FeedCheck &)> done)
{
    // Redirects are followed: what arrives is checked against our key.
    Http::Request request;
    request.url = m_setup.feedUrl;
    request.maxBodyBytes = kMaxFeedBytes;
    request.deadlineMs = m_setup.feedDeadlineMs;
    QPointer<Controller> self(this);
    const Setup setup = m_setup;
    m_feedSession->start(request, [self, setup, done = std::move(done)](const Http::Response &response) {
        FeedCheck check;
        if (response.completed() && response.status == 200)
            check = checkFeed(response.body, setup.publicKey, setup.feedUrl, setup.runningVersion);
        else
            check.error = fetchError(response);
        Dispatch::main([self, check, done] {
            if (self)
                done(check);
        });
    });
}

void SoftwareUpdate::Controller::checkInBackground()
{
    if (m_busy || m_installed)
        return;
    if (m_prepared) {
        offer(*m_prepared);
        return;
    }
    m_busy = true;
    fetchFeed([this](const FeedCheck &check) {
        m_busy = false;
        if (check.result == FeedCheck::Result::invalid)
            SystemLog::line(QStringLiteral("Update check failed: ") + check.error);
        else if (check.result == FeedCheck::Result::newer)
            offer(check.item);
    });
}

void SoftwareUpdate::Controller::offer(const FeedItem &item)
{
    if (automaticallyDownloadsUpdates()) {
        const auto hold = [this](const FeedItem &ready) {
            QPointer<Controller> self(this);
            m_delegate.holdUntilIdle(ready.version, [self, version = ready.version] {
                if (self)
                    self->install(version);
            });
        };
        if (m_prepared && m_prepared->version == item.version) {
            hold(item);
            return;
        }
        prepare(item, [item, hold](const QString &error) {
            if (error.isEmpty())
                hold(item);
            else
                SystemLog::line(QStringLiteral("Update %1 not installed: %2").arg(item.version, error));
        });
        return;
    }
    // A background app never has immediate focus.
    const bool ownDialog = !m_delegate.remindsGently() || m_delegate.showsScheduledUpdate(false);
    m_delegate.noteUpdateShown(ownDialog, item.version);
    if (ownDialog)
        showFound(item);
}

void SoftwareUpdate::Controller::checkForUpdates()
{
    if (m_busy || m_installed) {
        m_driver.showFailure(QStringLiteral("Gorvane is already checking for updates. Try again in a moment."));
        return;
    }
    if (m_prepared) {
        m_delegate.noteUpdateShown(true, m_prepared->version);
        showFound(*m_prepared);
        return;
    }
    m_busy = true;
    fetchFeed([this](const FeedCheck &check) {
        m_busy = false;
        switch (check.result) {
        case FeedCheck::Result::invalid:
            m_driver.showFailure(check.error);
            break;
        case FeedCheck::Result::upToDate:
            m_driver.showUpToDate(m_setup.runningVersion);
            break;
        case FeedCheck::Result::newer:
            m_delegate.noteUpdateShown(true, check.item.version);
            showFound(check.item);
            break;
        }
    });
}

void SoftwareUpdate::Controller::showFound(const FeedItem &item)
{
    QPointer<Controller> self(this);
    // No other check starts while the user decides.
    m_busy = true;
    m_driver.showUpdateFound(item.version, [self, item](bool installNow) {
        if (!self)
            return;
        self->m_busy = false;
        self->m_delegate.userAttended();
        if (!installNow || self->m_installed) {
            self->m_delegate.willFinishUpdate();
            return;
        }
        if (self->m_prepared && self->m_prepared->version == item.version) {
            self->m_delegate.willFinishUpdate();
            self->install(item.version);
            return;
        }
        self->m_driver.showDownloading(item.version);
        self->prepare(item, [self, item](const QString &error) {
            self->m_delegate.willFinishUpdate();
            if (!error.isEmpty())
                self->m_driver.showFailure(error);
            else if (!self->install(item.version))
                self->m_driver.showFailure(QStringLiteral("Gorvane %1 could not be installed.").arg(item.version));
        });
    });
}

void SoftwareUpdate::Controller::prepare(const FeedItem &item, std::function<void(const QString &error)> done)
{
    QString error;
    const QString staging = m_setup.install.makeStaging(&error);
    if (staging.isEmpty()) {
        done(error);
        return;
    }
    m_busy = true;
    m_downloadSession = std::make_unique<Http::Session>(staging);
    // Redirects are followed: what arrives is checked against the signed checksum.
    Http::Request request;
    request.url = item.archive;
    request.maxBodyBytes = item.size;
    QPointer<Controller> self(this);
    const InstallRoot install = m_setup.install;
    const auto finish = [self, item, done](const QString &error) {
        if (!self)
            return;
        // Not inside the session's own completion: it is destroyed here.
        self->m_downloadSession.reset();
        self->m_busy = false;
        if (error.isEmpty())
            self->m_prepared = item;
        done(error);
    };
    m_downloadSession->download(request, [item, staging, install, finish](const Http::Response &response) {
        const QString archive = staging + QStringLiteral("/archive");
        QString error;
        if (!response.completed() || response.status != 200)
            error = fetchError(response);
        else if (!QFile::rename(response.file, archive))
            error = QStringLiteral("The downloaded update could not be kept.");
        Dispatch::async(Dispatch::QoS::utility, [item, staging, install, archive, error, finish]() mutable {
            if (error.isEmpty() && checkArchive(archive, item, &error))
                install.unpack(archive, item.version, staging, &error);
            QDir(staging).removeRecursively();
            Dispatch::main([finish, error] { finish(error); });
        });
    });
}

bool SoftwareUpdate::Controller::install(const QString &version)
{
    if (m_installed || !m_prepared || m_prepared->version != version)
        return false;
    QString error;
    if (!m_setup.install.switchTo(version, &error)) {
        SystemLog::line(QStringLiteral("Update %1 not installed: %2").arg(version, error));
        return false;
    }
    m_installed = true;
    m_prepared.reset();
    m_relaunch(m_setup.install.launcher());
    // exit(), as the program's own Quit: quit() asks each window to close, and
    // one that refuses (the welcome window) would keep the old version running.
    QCoreApplication::exit(0);
    return true;
}

void SoftwareUpdate::Controller::installAtQuit()
{
    if (m_installed || !m_prepared)
        return;
    QString error;
    if (m_setup.install.switchTo(m_prepared->version, &error))
        m_installed = true;
    else
        SystemLog::line(QStringLiteral("Update %1 not installed at quit: %2").arg(m_prepared->version, error));
}
