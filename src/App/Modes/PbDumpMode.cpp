/*
 * Prints the importer's description of the clipboard line by line, then the number of items it
 * could import, and ends with status 0.
 */
#include "App/Modes/Modes.h"

#include "App/Modes/ModeOutput.h"
#include "Data/GenmojiImporter.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

void Modes::pbDump(AppDelegate &, const QStringList &)
{
    // The clipboard keeps ownership of this data, so it is not deleted here.
    const QMimeData *mime = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
    for (const QString &line : GenmojiImporter::describe(mime))
        ModeOutput::print(line);
    ModeOutput::print(QStringLiteral("importable items: ") + QString::number(GenmojiImporter::extract(mime).size()));
    ModeOutput::end(0);
}
