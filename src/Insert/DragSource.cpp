/*
 * Runs a drag of one meme from the first pointer movement to the log entry at its end. begin()
 * decides whether the drag can start at once or must wait for a download, makeData() builds what
 * it carries, and start() hands that to the desktop and blocks until the session is over. With
 * payload c the data is a promise, and fulfilPromise() makes the file only when a receiver reads
 * the URL. Callbacks that can run late hold guarded pointers, since this object or the cell may be
 * gone by then.
 */
#include "Insert/DragSource.h"

#include "EventLog/Metrics.h"
#include "Platform/Paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QPointer>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <cerrno>
#include <cmath>
#include <limits>

#include <signal.h>

namespace {

constexpr int promiseWaitMs = 60000;

// Promised files live in folders named after the process that made them.
QString promisedRoot()
{
    return Paths::caches() + QStringLiteral("/promised");
}

// What a program that ended without cleaning up (a crash) left behind.
void removeLeftoverPromises()
{
    // Folder names begin with a process id, as in "4711-Ab12Cd". Signal 0 delivers nothing and
    // only tests whether the process exists: ESRCH means it is gone and its folder can go, while
    // any other error, such as a lack of permission, keeps the folder. A name that does not start
    // with a usable id is removed too.
    const QDir root(promisedRoot());
    for (const QString &name : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System | QDir::Hidden)) {
        bool ok = false;
        const qint64 pid = name.section('-', 0, 0).toLongLong(&ok);
        if (!ok || pid <= 0 || pid > std::numeric_limits<pid_t>::max() || (::kill(pid_t(pid), 0) != 0 && errno == ESRCH))
            QDir(root.filePath(name)).removeRecursively();
    }
}

QString letter(DragPayload payload)
{
    return DebugFlags::rawValue(payload);
}

// One decimal place: 1234567 ns is 12.3 tenths of a millisecond, rounds to 12 and gives 1.2.
double roundedMs(qint64 ns)
{
    return std::round(double(ns) / 1e5) / 10.0;
}

// A file promise: the file is written only when the receiver asks for the
// URL, at the drop.
class PromiseMimeData : public QMimeData
{
public:
    explicit PromiseMimeData(std::function<std::optional<QUrl>()> fulfil)
        : m_fulfil(std::move(fulfil))
    {
    }

    QStringList formats() const override { return {PasteboardType::fileURL}; }

protected:
    QVariant retrieveData(const QString &type, QMetaType) const override
    {
        if (type != PasteboardType::fileURL)
            return {};
        // The outer optional says whether the file was asked for, the inner one whether there is
        // one. A receiver may read the data several times; a failure is remembered like a success,
        // so the download and copy are not repeated.
        if (!m_answer && m_fulfil) {
            m_answer = m_fulfil();
            m_fulfil = nullptr;
        }
        return m_answer && *m_answer ? PasteboardItem::uriList(m_answer->value().toString(QUrl::FullyEncoded))
                                     : QByteArray();
    }

private:
    mutable std::function<std::optional<QUrl>()> m_fulfil;
    mutable std::optional<std::optional<QUrl>> m_answer;
};

}

DragSource::DragSource(InsertStore &store, InsertDesktop &desktop, QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_desktop(desktop)
{
    removeLeftoverPromises();
}

DragSource::~DragSource() = default;

QString DragSource::promisedFileName(const Meme &meme)
{
    // The name comes from the server: keep it to plain characters.
    QString stem = QFileInfo(meme.full).completeBaseName();
    // For example, "cat pic.v2.png" has the base name "cat pic.v2" and becomes "cat_pic.v2.jpg".
    // Leading dots go so that the file is not hidden, and a stem with nothing left becomes "meme".
    stem.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9._-]")), QStringLiteral("_"));
    while (stem.startsWith('.'))
        stem.remove(0, 1);
    stem.truncate(100);
    return (stem.isEmpty() ? QStringLiteral("meme") : stem) + QStringLiteral(".jpg");
}

void DragSource::begin(const Meme &meme, QWidget *from, const DragImage &image, std::function<void(bool)> setLoading)
{
    const DragPayload payload = DebugFlags::dragPayload();
    const std::optional<QUrl> cachedURL = m_store.cachedFullURL(meme);
    const bool mine = meme.id.startsWith(QLatin1String("g_"));

    // A promise needs no file yet, so the drag starts without waiting. The user's own items take
    // the path below even with payload c, because makeData() prefers the library's item for them.
    if (payload == DragPayload::c && !mine) {
        start(meme, std::nullopt, cachedURL.has_value(), payload, from, image);
        return;
    }
    if (cachedURL) {
        m_store.touch(meme);
        start(meme, cachedURL, true, payload, from, image);
        return;
    }

    Metrics::log(QStringLiteral("drag_miss"), {{"id", meme.id}, {"payload", letter(payload)}});
    if (setLoading)
        setLoading(true);
    QElapsedTimer clock;
    clock.start();
    QPointer<DragSource> self(this);
    QPointer<QWidget> view(from);
    // The completion may run at once or after a long download, so it captures copies and guarded
    // pointers, not references.
    m_store.ensureFull(meme, [self, view, meme, payload, image, setLoading, clock](std::optional<QUrl> url) {
        // The waiting state ends before any check, so a failed download or a released button
        // clears it as well.
        if (setLoading)
            setLoading(false);
        // Asked once: the log and the decision see the same answer.
        const bool holding = self && self->m_desktop.leftButtonHeld();
        Metrics::log(QStringLiteral("drag_wait"), {{"id", meme.id},
                                                   {"ms", roundedMs(clock.nsecsElapsed())},
                                                   {"ok", url.has_value()},
                                                   {"still_holding", holding}});
        if (!self || !view || !url || !holding)
            return;
        self->start(meme, url, false, payload, view, image);
    });
}

std::unique_ptr<QMimeData> DragSource::makeData(const Meme &meme, const std::optional<QUrl> &file,
                                                DragPayload payload)
{
    // When the library has no item for the id, the ordinary payload below is used instead.
    if (meme.id.startsWith(QLatin1String("g_")))
        if (const auto item = m_store.mineItem(meme, true))
            return item->toMimeData();
    if (payload == DragPayload::c) {
        QPointer<DragSource> self(this);
        return std::make_unique<PromiseMimeData>([self, meme]() -> std::optional<QUrl> {
            return self ? self->fulfilPromise(meme) : std::nullopt;
        });
    }
    PasteboardItem item;
    if (file)
        item.set(PasteboardType::fileURL, PasteboardItem::uriList(file->toString(QUrl::FullyEncoded)));
    // Without PNG data the URL travels alone.
    if (payload == DragPayload::b)
        if (const auto png = m_store.pngData(meme); png && !png->isEmpty())
            item.set(PasteboardType::png, *png);
    return item.toMimeData();
}

std::optional<QUrl> DragSource::fulfilPromise(const Meme &meme)
{
    // The drop waits here (inside the drag's own event loop, or the
    // receiver's request after it) for a download. The store may call the
    // completion long after this wait gave up, so it owns what it writes.
    struct Wait
    {
        // Empty until the completion has run; then the inner optional holds the URL, or nothing if
        // the download failed.
        std::optional<std::optional<QUrl>> answer;
        QPointer<QEventLoop> loop;
    };
    auto wait = std::make_shared<Wait>();
    m_store.ensureFull(meme, [wait](std::optional<QUrl> url) {
        wait->answer = url;
        if (wait->loop)
            wait->loop->quit();
    });
    // A cached image completes inside ensureFull(), with no loop set yet, so waiting then would
    // only end at the timeout.
    if (!wait->answer) {
        // The nested loop handles other events, which may destroy this object. Its destruction
        // quits the loop, and self is checked before any member is used again.
        QPointer<DragSource> self(this);
        QEventLoop loop;
        wait->loop = &loop;
        // After 60000 ms, one minute, the loop ends with the answer still empty and the promise
        // yields nothing.
        QTimer::singleShot(promiseWaitMs, &loop, &QEventLoop::quit);
        connect(this, &QObject::destroyed, &loop, &QEventLoop::quit);
        loop.exec();
        if (!self)
            return std::nullopt;
    }
    const std::optional<std::optional<QUrl>> answer = wait->answer;
    if (!answer || !*answer)
        return std::nullopt;
    const QFileInfo source((*answer)->toLocalFile());
    if (!source.isFile())
        return std::nullopt;

    if (!Paths::makeFolder(promisedRoot()))
        return std::nullopt;
    // mkdtemp: private to us.
    auto dir = std::make_unique<QTemporaryDir>(promisedRoot() + '/' + QString::number(QCoreApplication::applicationPid())
                                               + QStringLiteral("-XXXXXX"));
    if (!dir->isValid())
        return std::nullopt;
    const QString dest = dir->filePath(promisedFileName(meme));
    // On failure the local QTemporaryDir removes its folder as it goes out of scope; on success
    // the move into m_promised keeps the file alive.
    if (!QFile::copy(source.filePath(), dest))
        return std::nullopt;
    m_promised.push_back(std::move(dir));
    return QUrl::fromLocalFile(dest);
}

void DragSource::start(const Meme &meme, const std::optional<QUrl> &file, bool cached, DragPayload payload,
                       QWidget *from, const DragImage &image)
{
    std::unique_ptr<QMimeData> data = makeData(meme, file, payload);
    m_current = Current{meme, cached, payload};
    if (onSessionBegan)
        onSessionBegan();
    // Returns only when the drag has ended, so everything below is the end of the session.
    const Qt::DropAction action = m_desktop.drag(from, std::move(data), image);

    const bool dropped = action != Qt::IgnoreAction;
    std::optional<Meme> ended;
    if (m_current) {
        Metrics::log(QStringLiteral("insert"), {{"method", "drag"},
                                                {"id", m_current->meme.id},
                                                {"cached", m_current->cached},
                                                {"payload", letter(m_current->payload)},
                                                {"target", targetBundleID ? targetBundleID() : QStringLiteral("?")},
                                                {"dropped", dropped}});
        ended = m_current->meme;
    }
    // Cleared before the callback, so a drag begun from inside it keeps its own record.
    m_current.reset();
    if (onSessionEnded)
        onSessionEnded(dropped, ended);
}
