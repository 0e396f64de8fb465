#pragma once
#include "Platform/Http.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// What the requests to the application's server share.
namespace AppAPI {

// A request to `path` under the API address, with "X-Device", "x-install-id"
// and, when one is configured, "x-app-key", in that order; it never follows
// a redirect, so those headers reach no other host.
Http::Request request(const QByteArray &method, const QString &path, int timeoutMs);
// The failure text of an exchange that got no answer.
QString unreachable(const Http::Response &response);
// The body as a JSON object; none for anything else.
std::optional<QJsonObject> jsonObject(const QByteArray &body);

}
