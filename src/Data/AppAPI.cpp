/*
 * Gives the server calls a common request form and common readings of the answer: a JSON object or
 * a failure text.
 */
#include "Data/AppAPI.h"

#include "Data/DeviceID.h"
#include "Settings/DebugFlags.h"
#include "Platform/UrlPath.h"

#include <QJsonDocument>

Http::Request AppAPI::request(const QByteArray &method, const QString &path, int timeoutMs)
{
    Http::Request request;
    request.method = method;
    request.url = appendingPath(DebugFlags::apiURL(), path);
    request.timeoutMs = timeoutMs;
    request.followRedirects = false;
    // The device header is put in front of the identity headers, and the order of the list is
    // kept.
    request.headers = QList<Http::Header>{{"X-Device", DeviceID::value().toUtf8()}} + DebugFlags::identityHeaders();
    return request;
}

QString AppAPI::unreachable(const Http::Response &response)
{
    return QStringLiteral("could not reach the server (") + response.error + QLatin1Char(')');
}

std::optional<QJsonObject> AppAPI::jsonObject(const QByteArray &body)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    // Malformed or empty text and a valid array such as [1] all give none, while {} gives an empty
    // object.
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    return doc.object();
}
