/*
 * Keeps usage events in two files on disk and posts them in batches, with file work and upload
 * state confined to the queue m_queue. recordPick appends a line to the pending file; flush queues
 * uploadStep, which renames that file to the inflight name, turns its lines into one JSON array
 * and starts the request. The answer comes back through the queue, where a 200 deletes the batch
 * and other outcomes leave it for the next step. Renaming first lets new picks gather in a fresh
 * pending file while a batch is out.
 */
#include "Data/Learning.h"

#include "Data/InternetDate.h"
#include "Settings/DebugFlags.h"
#include "Platform/LocalFile.h"
#include "Platform/Paths.h"
#include "Platform/SystemLog.h"
#include "Platform/UrlPath.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QPointer>
#include <QTimer>

#include <nlohmann/json.hpp>

namespace {

constexpr int kFlushIntervalMs = 60 * 1000;
constexpr int kShownLimit = 12;
// A batch of anonymous pick events is small; a queue file far larger is
// not one of ours.
constexpr qint64 kMaxBatchFile = 16 * 1024 * 1024;
const QString kInflightName = QStringLiteral("events_inflight.jsonl");

nlohmann::json toJson(const QString &s)
{
    return s.toStdString();
}

}

Learning::Learning(const QString &folder, QObject *parent)
    : QObject(parent)
{
    const QString dir = folder.isEmpty() ? Paths::appSupport() : folder;
    Paths::makeFolder(dir);
    m_pending = dir + QStringLiteral("/events_pending.jsonl");
    m_folder = dir;
    m_inflight = dir + QLatin1Char('/') + kInflightName;
}

Learning::~Learning()
{
    // Set through the queue, so steps submitted earlier finish first and a later uploadStep
    // returns at its first check.
    m_queue.sync([this] { m_stopping = true; });
}

void Learning::start()
{
    // A second call makes no second timer, but still uploads once.
    if (!m_timer) {
        m_timer = new QTimer(this);
        m_timer->setInterval(kFlushIntervalMs);
        connect(m_timer, &QTimer::timeout, this, &Learning::flush);
        m_timer->start();
    }
    flush();
}

void Learning::flush()
{
    // Events already recorded stay in the pending file while sharing is off and go out once it is
    // on again.
    if (!DebugFlags::shareUsage())
        return;
    m_queue.async([this] { uploadStep(); });
}

void Learning::recordPick(const QString &query, const QStringList &shown, const QString &picked, int position,
                          const QString &method)
{
    nlohmann::json event = nlohmann::json::object();
    event["query"] = toJson(query);
    nlohmann::json ids = nlohmann::json::array();
    // With 30 results shown, the first 12 ids are kept. The position is not cut with them, so a
    // pick at 20 still says 20.
    for (const QString &id : shown.mid(0, kShownLimit))
        ids.push_back(toJson(id));
    event["results_shown"] = ids;
    event["picked_id"] = toJson(picked);
    event["position"] = position;
    event["method"] = toJson(method);
    // Taken here on the caller's thread, so the time is that of the pick and not of the later
    // write.
    event["timestamp"] = toJson(InternetDate::text(InternetDate::now()));

    m_queue.async([this, event = std::move(event)] {
        std::string line;
        try {
            // Without an indent, dump escapes line feeds inside strings, so an event is exactly
            // one line, which uploadStep relies on when it splits the file.
            line = event.dump() + "\n"; // nlohmann's object keeps keys sorted
        } catch (const nlohmann::json::exception &) {
            return;
        }
        LocalFile::append(m_pending, QByteArray::fromStdString(line));
    });
}

void Learning::uploadStep()
{
    // One batch at a time: a late answer must never delete a batch it did not carry.
    if (m_uploading || m_stopping)
        return;
    // A batch left by a failed upload or an earlier run goes out before newer events. Appends run
    // on the same queue, so none falls in the middle of the rename.
    if (!QFile::exists(m_inflight))
        QFile::rename(m_pending, m_inflight);
    if (!QFileInfo::exists(m_inflight))
        return;
    // Never through a link: whatever it points at would be uploaded.
    const auto read = LocalFile::readInside(m_folder, kInflightName, kMaxBatchFile);
    if (!read) {
        // Not a file we can send (a link, a FIFO, far too large): it would
        // block every later batch.
        SystemLog::line(QStringLiteral("usage events could not be read; dropped: ") + m_inflight);
        QFile::remove(m_inflight);
        return;
    }
    const QByteArray &bytes = *read;

    nlohmann::json batch = nlohmann::json::array();
    for (const QByteArray &piece : bytes.split('\n')) {
        if (piece.isEmpty())
            continue;
        // With exceptions off, a damaged line gives a discarded value, neither object nor array,
        // and is skipped while the rest are sent.
        const nlohmann::json parsed = nlohmann::json::parse(piece.constBegin(), piece.constEnd(), nullptr, false);
        if (parsed.is_object() || parsed.is_array())
            batch.push_back(parsed);
    }
    // A batch with nothing to send would otherwise stay inflight and hold back the pending events.
    if (batch.empty()) {
        QFile::remove(m_inflight);
        return;
    }
    std::string body;
    try {
        body = batch.dump();
    } catch (const nlohmann::json::exception &) {
        QFile::remove(m_inflight);
        return;
    }

    Http::Request request;
    request.method = "POST";
    request.url = appendingPath(DebugFlags::apiURL(), QStringLiteral("v1/events"));
    request.timeoutMs = 60000;
    request.followRedirects = false;
    request.headers = QList<Http::Header>{{"Content-Type", "application/json"}} + DebugFlags::identityHeaders();
    request.body = QByteArray::fromStdString(body);

    // The completion clears this through the queue, hence after this step has ended, even if the
    // answer is immediate.
    m_uploading = true;
    m_session.start(request, [this](const Http::Response &response) {
        // An answer lost after the server took the batch counts as unconfirmed, so the same events
        // can be sent twice.
        const bool confirmed = response.completed() && response.status == 200;
        m_queue.async([this, confirmed] {
            if (confirmed)
                QFile::remove(m_inflight);
            m_uploading = false;
        });
    });
}

void Learning::drainForTesting()
{
    // Waits for queued steps only; an upload they started may still be awaiting its answer.
    m_queue.sync([] {});
}

bool Learning::uploadingForTesting()
{
    bool uploading = false;
    m_queue.sync([&] { uploading = m_uploading; });
    return uploading;
}
