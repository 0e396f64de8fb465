#include "App/Modes/Modes.h"

#include "App/AppDelegate.h"
#include "App/Modes/ModeOutput.h"
#include "App/Modes/RunLoop.h"
#include "App/Modes/ViewCapture.h"
#include "Data/UserData.h"
#include "Insert/DragSource.h"
#include "Insert/MemeStoreAdapter.h"
#include "Platform/Paths.h"
#include "Store/MemeStore.h"
#include "UI/Model/PickerModel.h"
#include "UI/Picker/PickerView.h"
#include "UI/Model/TourStep.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QVBoxLayout>

namespace {

// Lets state changes reach the view and its animations settle, then draws
// it. False, said and ended with 1, when the file could not be written.
bool snap(const QString &name, QWidget &view, const QDir &folder)
{
    RunLoop::runFor(600);
    view.layout()->activate();
    RunLoop::runFor(300);
    const QString file = folder.filePath(name + QStringLiteral(".png"));
    if (ViewCapture::writePNG(view, file))
        return true;
    ModeOutput::cannotWrite(file);
    return false;
}

}

void Modes::renderTour(AppDelegate &app, const QStringList &words)
{
    const QString folderPath = QFileInfo(words[0]).absoluteFilePath();
    Paths::makeFolder(folderPath);
    // A throw-away store and user data in a private folder: the user's own
    // are never read or written.
    QTemporaryDir temp(QDir::temp().filePath(QStringLiteral("tour-test-XXXXXX")));
    if (!temp.isValid()) {
        ModeOutput::print(QStringLiteral("render failed: no temporary folder"));
        ModeOutput::end(1);
        return;
    }
    MemeStore store(temp.filePath(QStringLiteral("cache")));
    UserData userData(temp.filePath(QStringLiteral("userdata.json")));
    MemeStoreAdapter seam(store);
    PickerModel model(seam, userData);
    MemeStoreAdapter appSeam(app.store());
    DragSource dragSource(appSeam);

    // The panel's size, borderless; drawn off screen, never shown.
    QWidget window(nullptr, Qt::FramelessWindowHint);
    auto *content = new QVBoxLayout(&window);
    content->setContentsMargins(0, 0, 0, 0);
    content->addWidget(new PickerView(model, dragSource, &window));
    window.setGeometry(0, 0, 680, 460);

    const QDir folder(folderPath);
    if (!snap(QStringLiteral("0-no-tour"), window, folder))
        return;
    const qsizetype steps = TourStep::all().size();
    model.startTour();
    for (qsizetype i = 0; i < steps; ++i) {
        if (i > 0)
            model.tourNext(); // shows the next step and its tab
        if (!snap(QStringLiteral("step") + QString::number(i + 1), window, folder))
            return;
    }
    ModeOutput::print(QStringLiteral("wrote ") + QString::number(steps + 1) + QStringLiteral(" images to ")
                      + folderPath);
    ModeOutput::end(0);
}
