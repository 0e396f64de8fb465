/*
 * Parses the embedded JSON once, on the first lookup, then answers from that object unless an
 * override is set. An override replaces the whole key set, so a key it lacks reads as undefined.
 */
#include "Platform/Info.h"

#include "Platform/InfoData.h"
#include "Platform/SystemLog.h"

#include <QJsonDocument>
#include <QJsonParseError>

#include <mutex>

namespace {

QJsonObject compiledIn()
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray(InfoData::json), &error);
    QJsonObject keys;
    if (doc.isObject())
        keys = doc.object();
    else
        SystemLog::line(QStringLiteral("Info.json is not a JSON object (%1); using no deployment keys")
                            .arg(error.errorString()));
    // Inserted last, so it wins over a same-named key in the JSON and exists even when parsing
    // failed.
    keys.insert(QStringLiteral("CFBundleShortVersionString"), QString::fromLatin1(InfoData::version));
    return keys;
}

std::mutex gMutex;
std::optional<QJsonObject> gOverride;

}

QJsonValue Info::value(const QString &key)
{
    static const QJsonObject keys = compiledIn();
    std::lock_guard lock(gMutex);
    return (gOverride ? *gOverride : keys).value(key);
}

void Info::setForTesting(std::optional<QJsonObject> keys)
{
    std::lock_guard lock(gMutex);
    gOverride = std::move(keys);
}
