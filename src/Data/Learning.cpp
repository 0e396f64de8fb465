#include "Data/Learning.h"

#include "Data/InternetDate.h"
#include "Debug/DebugFlags.h"
#include "Platform/Paths.h"
#include "Platform/UrlPath.h"

#include <QFile>
#include <QJsonArray>
#include <QPointer>
#include <QTimer>

#include <nlohmann/json.hpp>

namespace {

constexpr int kFlushIntervalMs = 60 * 1000;
constexpr int kShownLimit = 12;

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
    m_inflight = dir + QStringLiteral("/events_inflight.jsonl");
}

Learning::~Learning()
{
    m_queue.sync([this] { m_stopping = true; });
}

void Learning::start()
{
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
    for (const QString &id : shown.mid(0, kShownLimit))
        ids.push_back(toJson(id));
    event["results_shown"] = ids;
    event["picked_id"] = toJson(picked);
    event["position"] = position;
    event["method"] = toJson(method);
    event["timestamp"] = toJson(InternetDate::text(InternetDate::now()));

    m_queue.async([this, event = std::move(event)] {
        std::string line;
        try {
            line = event.dump() + "\n"; // nlohmann's object keeps keys sorted
        } catch (const nlohmann::json::exception &) {
            return;
        }
        QFile file(m_pending);
        if (file.open(QIODevice::WriteOnly | QIODevice::Append))
            file.write(line.data(), static_cast<qint64>(line.size()));
    });
}

void Learning::uploadStep()
{
    // One batch at a time: a late answer must never delete a batch it did not carry.
    if (m_uploading || m_stopping)
        return;
    if (!QFile::exists(m_inflight))
        QFile::rename(m_pending, m_inflight);
    QFile file(m_inflight);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QByteArray bytes = file.readAll();
    file.close();

    nlohmann::json batch = nlohmann::json::array();
    for (const QByteArray &piece : bytes.split('\n')) {
        if (piece.isEmpty())
            continue;
        const nlohmann::json parsed = nlohmann::json::parse(piece.constBegin(), piece.constEnd(), nullptr, false);
        if (parsed.is_object() || parsed.is_array())
            batch.push_back(parsed);
    }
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
    request.headers = {{"Content-Type", "application/json"}, {"x-install-id", DebugFlags::installID().toUtf8()}};
    if (const auto key = DebugFlags::appKey())
        request.headers.append(Http::Header("x-app-key", key->toUtf8()));
    request.body = QByteArray::fromStdString(body);

    m_uploading = true;
    m_session.start(request, [this](const Http::Response &response) {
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
    m_queue.sync([] {});
}

bool Learning::uploadingForTesting()
{
    bool uploading = false;
    m_queue.sync([&] { uploading = m_uploading; });
    return uploading;
}
