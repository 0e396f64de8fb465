/*
 * Sends one DELETE and sorts the answer into an outcome: no answer first, then the status, and the
 * body only for a 200. It does not retry; a failure goes back to the caller with its message.
 */
#include "Data/CloudDataDeletion.h"

#include "Data/AppAPI.h"

CloudDataDeletion::Outcome CloudDataDeletion::request()
{
    const Http::Request request = AppAPI::request("DELETE", QStringLiteral("v1/import/data"), 30000);

    const Http::Response response = Http::perform(request);
    if (!response.completed())
        return {Outcome::Kind::failed, AppAPI::unreachable(response)};
    // In HTTP, 202 means accepted but not yet carried out, so it is not reported as deleted.
    if (response.status == 202)
        return {Outcome::Kind::pending, {}};
    if (response.status != 200)
        return {Outcome::Kind::failed, QStringLiteral("the server answered HTTP ") + QString::number(response.status)};
    // Only an explicit "deleted": false says the data is still there; a bare
    // 200 means done.
    const auto object = AppAPI::jsonObject(response.body);
    // A missing key gives an undefined value, which does not equal false, and neither does 0 or
    // "false". Those answers, like a body that is not an object, count as deleted.
    if (object && object->value(QLatin1String("deleted")) == QJsonValue(false))
        return {Outcome::Kind::failed, QStringLiteral("some of it is still on the server, try again")};
    return {Outcome::Kind::deleted, {}};
}
