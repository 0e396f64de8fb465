/*
 * Draws the import view to a PNG, with one picture file standing both as a saved item and as a new
 * draft. The words give the picture and the output. The library lives in a temporary folder and is
 * emptied on both ways out once it exists.
 */
#include "App/Modes/Modes.h"

#include "App/Modes/ModeOutput.h"
#include "App/Modes/ViewCapture.h"
#include "Data/MineLibrary.h"
#include "Platform/LocalFile.h"
#include "UI/Mine/MineImportModel.h"
#include "UI/Mine/MineImportView.h"

#include <QDir>
#include <QTemporaryDir>

void Modes::renderMine(AppDelegate &, const QStringList &words)
{
    // A private library of its own: the user's is never opened, so deleting
    // everything at the end cannot reach it.
    QTemporaryDir root(QDir::temp().filePath(QStringLiteral("render-mine-XXXXXX")));
    if (!root.isValid()) {
        ModeOutput::print(QStringLiteral("render failed: no temporary folder"));
        ModeOutput::end(1);
        return;
    }
    MineLibrary library(root.filePath(QStringLiteral("Mine")));
    MineImportModel model(library);
    // Without a readable picture the view is still drawn, with nothing added to it.
    if (const std::optional<QByteArray> bytes = LocalFile::read(words[0])) {
        library.add(ImportedItem::image(*bytes, QStringLiteral("saved-cat")));
        // The model is handed the list after the add, so that it includes the new item.
        model.setSaved(library.list());
        model.receive({ImportedItem::image(*bytes, QStringLiteral("new cat"))});
    }
    // Declared outside the block, which destroys the view before the library it shows is emptied.
    bool written = false;
    {
        MineImportView view(model);
        view.setGeometry(0, 0, 560, 560);
        written = ViewCapture::writePNG(view, words[1]);
    }
    if (!written) {
        library.deleteAll();
        ModeOutput::cannotWrite(words[1]);
        return;
    }
    // Counted before deleteAll(), while the library still holds its item.
    ModeOutput::print(QStringLiteral("rendered, ") + QString::number(model.drafts().size())
                      + QStringLiteral(" draft, ") + QString::number(model.saved().size()) + QStringLiteral(" saved"));
    library.deleteAll();
    ModeOutput::end(0);
}
