/*
 * Answers from the desktop backend whether keys can be typed, and from one shared FocusProbe what
 * an application has focused. probe() creates that FocusProbe and its worker on first use;
 * focusOf() only reads the latest answer. The file manager rule stands apart and looks only at its
 * arguments.
 */
#include "Desktop/Accessibility.h"

#include "Desktop/DesktopBackend.h"
#include "Desktop/FocusProbe.h"
#include "Desktop/KeySynth.h"

#include <QStringList>

#include <atomic>

bool Accessibility::isProcessTrusted()
{
    return KeySynth::available();
}

Accessibility::Focus Accessibility::withoutFocusedElement(const QString &windowClass, bool desktopWindow)
{
    static const QStringList fileManagers{
        QStringLiteral("nautilus"), QStringLiteral("org.gnome.nautilus"), QStringLiteral("nemo"),
        QStringLiteral("caja"),     QStringLiteral("thunar"),             QStringLiteral("pcmanfm"),
        QStringLiteral("pcmanfm-qt"), QStringLiteral("dolphin"),          QStringLiteral("spacefm"),
    };
    // Class names are compared in lower case, so "Nautilus" matches "nautilus".
    if (desktopWindow || fileManagers.contains(windowClass.toLower()))
        return Focus::notTextField;
    return Focus::unknown;
}

namespace {

FocusProbe &sharedProbe()
{
    // Started by the first probe; lives as long as the process, like libatspi.
    static FocusProbe *shared = [] {
        DesktopBackend &backend = DesktopBackend::current();
        return new FocusProbe([&backend](qint64 pid) { return backend.focusedElement(pid); },
                              [&backend] { return backend.startAccessibility(); });
    }();
    return *shared;
}

// Until the first probe, focusOf() answers unknown from this flag without starting the worker.
std::atomic<bool> probed{false};

}

void Accessibility::probe(qint64 pid)
{
    probed = true;
    sharedProbe().probe(pid);
}

Accessibility::Focus Accessibility::focusOf(qint64 pid)
{
    return probed ? sharedProbe().focusOf(pid) : Focus::unknown;
}
