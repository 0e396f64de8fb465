/*
 * Runs an import from end to end: it plans a folder, imports the first plan into a root, loads
 * that root again, writes preview icons and answers the remaining words as queries. The order
 * matters, since the load is there to read back what the import left. An empty plan or an empty
 * load ends with 1; a tagging error or a missing icon is only printed.
 */
#include "App/Modes/Modes.h"

#include "App/Modes/ModeOutput.h"
#include "Data/DeviceID.h"
#include "Data/UserCollections.h"
#include "Platform/AtomicFile.h"
#include "Platform/Images.h"
#include "Search/CollectionIndex.h"

#include <QDir>
#include <QFileInfo>

void Modes::importTest(AppDelegate &, const QStringList &words)
{
    // The command-line table demands three words for this mode, so indexes 0 to 2 exist.
    const QString root = QFileInfo(words[2]).absoluteFilePath();
    UserCollections collections(root);
    const QList<UserCollections::Plan> plans = UserCollections::plan(QFileInfo(words[0]).absoluteFilePath());
    ModeOutput::print(QStringLiteral("device id: ") + DeviceID::value() + QStringLiteral(" (")
                      + QString::number(DeviceID::value().size()) + QStringLiteral(" chars)"));
    QStringList planned;
    for (const UserCollections::Plan &plan : plans)
        planned.append(plan.name + QStringLiteral(": ") + QString::number(plan.files.size()) + QStringLiteral(" files"));
    ModeOutput::print(QStringLiteral("plan: ") + ModeOutput::list(planned));
    // The import below takes plans.first(), which needs at least one; further plans are listed but
    // not imported.
    if (plans.isEmpty()) {
        ModeOutput::print(QStringLiteral("no images to import"));
        ModeOutput::end(1);
        return;
    }

    const UserCollections::Result result = collections.importCollection(plans.first(), words[1], [](const QString &) {});
    ModeOutput::print(QStringLiteral("result: added ") + QString::number(result.added) + QStringLiteral(", tagged ")
                      + QString::number(result.tagged) + QStringLiteral(", skipped ") + QString::number(result.skipped)
                      + QStringLiteral(", error ") + result.tagError.value_or(QStringLiteral("none")));

    const auto [loaded, stickers] = collections.load();
    ModeOutput::print(QStringLiteral("load: ") + QString::number(loaded.size()) + QStringLiteral(" collections, ")
                      + QString::number(stickers.size()) + QStringLiteral(" stickers; owner ")
                      + (loaded.isEmpty() ? QStringLiteral("-") : loaded.first().owner));
    if (loaded.isEmpty()) {
        ModeOutput::print(QStringLiteral("no collection loaded"));
        ModeOutput::end(1);
        return;
    }
    const CollectionInfo &first = loaded.first();
    for (int side : {24, 64}) {
        const std::optional<QImage> icon = collections.previewIcon(first.id, side);
        // An icon that is missing and one that does not encode both leave an empty array, which
        // prints as MISSING and writes no file.
        const QByteArray png = icon ? Images::encode(*icon, Images::Format::png) : QByteArray();
        if (!png.isEmpty())
            AtomicFile::write(QDir(root).filePath(QStringLiteral("preview_%1.png").arg(side)), png);
        ModeOutput::print(QStringLiteral("preview icon ") + QString::number(side)
                          + (png.isEmpty() ? QStringLiteral(": MISSING") : QStringLiteral(": ok")));
    }

    // Built from what was loaded and not from the plan, so the queries run on stored data.
    const CollectionIndex index(loaded, stickers);
    // Without query words mid(3) is empty and the loop does not run.
    for (const QString &query : words.mid(3)) {
        QStringList names;
        for (const CollectionInfo &c : index.search(SearchText(query)))
            names.append(c.name);
        // Each query is asked twice: across the collections for their names, and inside the first
        // loaded one for a count.
        ModeOutput::print(QStringLiteral("search \"") + query + QStringLiteral("\": ") + ModeOutput::list(names)
                          + QStringLiteral("  in-collection: ")
                          + QString::number(index.search(first, SearchText(query)).size()));
    }
    ModeOutput::end(0);
}
