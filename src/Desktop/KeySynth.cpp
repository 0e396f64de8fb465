/*
 * Forwards key queries and Ctrl+V to the current backend, and delays a paste by polling from a
 * timer until no modifier is held.
 */
#include "Desktop/KeySynth.h"

#include "Desktop/DesktopBackend.h"

#include <QElapsedTimer>
#include <QTimer>

#include <memory>

bool KeySynth::available()
{
    return DesktopBackend::current().typesKeys();
}

bool KeySynth::modifiersHeld()
{
    return DesktopBackend::current().modifiersHeld();
}

bool KeySynth::postCtrlV()
{
    return DesktopBackend::current().postCtrlV();
}

void KeySynth::postCtrlVWhenReleased(QObject *context, std::function<void(bool)> done)
{
    // The timer belongs to the context, so destroying the context cancels the wait.
    auto *timer = new QTimer(context);
    auto waited = std::make_shared<QElapsedTimer>();
    waited->start();
    auto attempt = [timer, waited, done = std::move(done)] {
        if (modifiersHeld() && waited->elapsed() < 1000) {
            timer->start(10);
            return;
        }
        timer->stop();
        // Deferred because this code runs inside the timer's own slot; deleting it here would
        // destroy the running lambda.
        timer->deleteLater();
        const bool posted = postCtrlV();
        if (done)
            done(posted);
    };
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, timer, attempt);
    // Even with nothing held the first attempt waits for the event loop, so done does not run
    // before this function returns.
    timer->start(0);
}
