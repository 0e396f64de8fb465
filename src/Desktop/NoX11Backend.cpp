/*
 * Answers at once and without a display: chords are refused with a reason, and the clipboard
 * counts as readable.
 */
#include "Desktop/NoX11Backend.h"

#include "Desktop/DragRelease.h"

std::unique_ptr<DesktopBackend::Handle> NoX11Backend::grabChord(const KeyChord &, std::function<void()>, QString *error)
{
    if (error)
        *error = QStringLiteral("no X11 display");
    return nullptr;
}

void NoX11Backend::checkClipboardOwner(QObject *, std::function<void(bool)> done)
{
    // Runs done before returning, so callers must be ready for that.
    done(true);
}

DragRelease *NoX11Backend::keepDrag(QObject *drag)
{
    return new DragRelease(drag);
}
