#include "App/DiagnosticModes.h"

#include "App/AppDelegate.h"
#include "App/Bench.h"
#include "App/ModeOutput.h"

#include <QDir>
#include <QTemporaryDir>

void DiagnosticModes::bench(AppDelegate &app, const QStringList &)
{
    Bench::run(app.store());
}

void DiagnosticModes::benchPrefetch(AppDelegate &app, const QStringList &)
{
    // A store of its own in a private folder, so the user's image cache is
    // never emptied; the folder goes when the process ends.
    static QTemporaryDir folder(QDir::temp().filePath(QStringLiteral("quodlin-bench-XXXXXX")));
    if (!folder.isValid()) {
        ModeOutput::print(QStringLiteral("bench-prefetch: no temporary folder"));
        ModeOutput::end(1);
        return;
    }
    Bench::prefetch(*new MemeStore(folder.filePath(QStringLiteral("full")), {}, &app));
}
