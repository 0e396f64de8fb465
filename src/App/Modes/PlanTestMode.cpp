/*
 * Prints how UserCollections would group the paths given as words: the number of plans, then each
 * plan's name with its file names.
 */
#include "App/Modes/Modes.h"

#include "App/Modes/ModeOutput.h"
#include "Data/UserCollections.h"

#include <QFileInfo>

void Modes::planTest(AppDelegate &, const QStringList &words)
{
    QStringList paths;
    // Relative words are resolved against the current directory, so the planner receives absolute
    // paths only.
    for (const QString &word : words)
        paths.append(QFileInfo(word).absoluteFilePath());
    const QList<UserCollections::Plan> plans = UserCollections::plan(paths);
    ModeOutput::print(QStringLiteral("plans: ") + QString::number(plans.size()));
    for (const UserCollections::Plan &plan : plans) {
        QStringList names;
        for (const QString &file : plan.files)
            names.append(QFileInfo(file).fileName());
        ModeOutput::print(QStringLiteral("  ") + plan.name + QStringLiteral(": ") + names.join(QLatin1Char(',')));
    }
    ModeOutput::end(0);
}
