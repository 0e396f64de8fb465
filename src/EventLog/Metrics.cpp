/*
 * Turns events into JSON lines and appends them to the log file from one serial queue. log() only
 * adds the name and queues the object; the time stamp, the conversion and the file access all
 * happen on the queue, which keeps lines in order and lets gFinished go without a lock. Any
 * failure along the way drops that one event silently.
 */
#include "EventLog/Metrics.h"

#include "Platform/LocalFile.h"
#include "Platform/Paths.h"
#include "Platform/SerialQueue.h"

#include <QDateTime>
#include <QFileInfo>
#include <QJsonArray>

#include <nlohmann/json.hpp>

#include <cmath>

namespace {

// nlohmann's object keeps its keys sorted by their UTF-8 bytes, that is by code point.
bool convert(const QJsonValue &value, nlohmann::json &out)
{
    switch (value.type()) {
    case QJsonValue::Bool:
        out = value.toBool();
        return true;
    case QJsonValue::Double:
        // Integers keep their own type, so 3 is written as 3; as a double the library would print
        // 3.0.
        if (value.toVariant().typeId() == QMetaType::LongLong) {
            out = value.toInteger();
            return true;
        }
        // JSON has no NaN or infinity, and the library would quietly write null. Refusing here
        // makes the whole line fail, however deep the value sits.
        if (!std::isfinite(value.toDouble()))
            return false;
        out = value.toDouble();
        return true;
    case QJsonValue::String:
        out = value.toString().toStdString();
        return true;
    case QJsonValue::Array:
        out = nlohmann::json::array();
        for (const QJsonValue &item : value.toArray()) {
            nlohmann::json converted;
            if (!convert(item, converted))
                return false;
            out.push_back(std::move(converted));
        }
        return true;
    case QJsonValue::Object: {
        out = nlohmann::json::object();
        const QJsonObject object = value.toObject();
        // Indexing creates the member, and the recursive call fills it in place.
        for (auto it = object.begin(); it != object.end(); ++it)
            if (!convert(it.value(), out[it.key().toStdString()]))
                return false;
        return true;
    }
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        out = nullptr;
        return true;
    }
    return false;
}

// Read and set only on the metrics queue's thread.
bool gFinished = false;

// If the folder is still there, the failure has some other cause and is not retried; the line is
// lost.
void append(const QByteArray &bytes)
{
    // The folder may have gone since the first event: make it again, once.
    const QString folder = QFileInfo(Metrics::url()).path();
    if (!LocalFile::append(Metrics::url(), bytes) && !QFileInfo(folder).isDir() && Paths::makeFolder(folder))
        LocalFile::append(Metrics::url(), bytes);
}

}

QString Metrics::url()
{
    // Worked out on the first call and kept for the rest of the run.
    static const QString path = Paths::logs() + QStringLiteral("/spike.jsonl");
    return path;
}

SerialQueue &Metrics::queue()
{
    // Deliberately never deleted, so code that logs during static destruction still finds a live
    // queue.
    static SerialQueue *metrics = new SerialQueue(QStringLiteral("metrics"), Dispatch::QoS::utility);
    return *metrics;
}

QByteArray Metrics::line(const QJsonObject &object)
{
    nlohmann::json json;
    if (!convert(object, json))
        return {};
    std::string text;
    try {
        text = json.dump();
    } catch (const nlohmann::json::exception &) {
        return {};
    }
    QByteArray bytes = QByteArray::fromStdString(text);
    // A "/" can only occur inside a string, so this escapes exactly those.
    bytes.replace("/", "\\/");
    bytes.append('\n');
    return bytes;
}

void Metrics::log(const QString &name, const QJsonObject &fields)
{
    QJsonObject object = fields;
    // Replaces a field of the same name from the caller, as "t" does below.
    object.insert(QStringLiteral("event"), name);
    queue().async([object = std::move(object)]() mutable {
        if (gFinished)
            return;
        object.insert(QStringLiteral("t"), QDateTime::currentDateTimeUtc().toString(Qt::ISODate));
        const QByteArray bytes = line(object);
        if (!bytes.isEmpty())
            append(bytes);
    });
}

void Metrics::finish()
{
    // Being serial, the queue runs this after everything logged earlier, and sync returns only
    // once it has run.
    queue().sync([] { gFinished = true; });
}
