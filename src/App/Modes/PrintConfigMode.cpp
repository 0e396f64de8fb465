#include "App/Modes/Modes.h"

#include "App/Modes/ModeOutput.h"
#include "Settings/DebugFlags.h"

#include <QUrl>

// A server address may carry a login: it is never printed.
void Modes::printConfig(AppDelegate &, const QStringList &)
{
    const auto shown = [](const QUrl &url) { return url.toString(QUrl::RemoveUserInfo); };
    ModeOutput::print(QStringLiteral("files: ") + shown(DebugFlags::serverURL()) + QStringLiteral("\napi: ")
                      + shown(DebugFlags::apiURL()) + QStringLiteral("\ncloud api: ")
                      + ModeOutput::boolean(DebugFlags::cloudAPI()));
    ModeOutput::end(0);
}
