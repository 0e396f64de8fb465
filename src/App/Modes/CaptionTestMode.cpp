/*
 * Drives the picker through a caption session by timers: it searches, opens the editor, sets both
 * texts, reads the preview and cancels. Each step is scheduled from inside the previous one, so
 * the delays add up to about 2, 3 and 7 seconds after the call.
 */
#include "App/Modes/Modes.h"

#include "App/AppDelegate.h"
#include "App/Modes/ModeOutput.h"
#include "Panel/PanelController.h"
#include "Platform/Dispatch.h"
#include "UI/Model/PickerModel.h"

#include <QPointer>

#include <chrono>

namespace {

// Each step runs after the previous one, on the picker of the normal start.
void step(AppDelegate &app, int ms, std::function<void(PickerModel &)> fn)
{
    Dispatch::after(ms, &app, [&app, fn = std::move(fn)] {
        // Looked up when the step fires and not when it is scheduled, as the controller may not
        // exist yet at that time.
        if (app.controller())
            fn(app.controller()->model());
    });
}

}

void Modes::captionTest(AppDelegate &app, const QStringList &)
{
    step(app, 2000, [&app](PickerModel &model) {
        model.setWindow(PickerModel::pageWindow);
        model.runSearch(QStringLiteral("deploy"), std::chrono::steady_clock::now());
        step(app, 1000, [&app](PickerModel &model) {
            model.beginCaption();
            step(app, 4000, [](PickerModel &model) {
                model.captionBinding(true).set(QStringLiteral("WHEN IT WORKS"));
                model.captionBinding(false).set(QStringLiteral("ON MY MACHINE"));
                const std::optional<QImage> preview = model.captionPreview();
                QString size = QStringLiteral("none");
                if (preview) {
                    // Pixels divided by the image's device pixel ratio: 800 pixels at ratio 2
                    // print as 400.
                    const QSizeF points = preview->deviceIndependentSize();
                    size = QString::number(qint64(points.width())) + QLatin1Char('x')
                        + QString::number(qint64(points.height()));
                }
                ModeOutput::print(QStringLiteral("caption-test: editor open=") + ModeOutput::boolean(bool(model.caption()))
                                  + QStringLiteral(", preview=") + size + QStringLiteral(", top='")
                                  + (model.caption() ? model.caption()->top : QString()) + QLatin1Char('\''));
                model.cancelCaption();
                ModeOutput::print(QStringLiteral("caption-test: after esc editor open=")
                                  + ModeOutput::boolean(bool(model.caption())));
                // Only the preview, taken before the cancel, decides the status; the two editor
                // states are just printed.
                ModeOutput::end(preview ? 0 : 1);
            });
        });
    });
}
