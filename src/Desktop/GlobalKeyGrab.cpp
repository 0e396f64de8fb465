/*
 * Holds at most one system-wide chord through the backend's handle and emits pressed() for it.
 */
#include "Desktop/GlobalKeyGrab.h"

GlobalKeyGrab::GlobalKeyGrab(QObject *parent)
    : QObject(parent)
{
}

GlobalKeyGrab::~GlobalKeyGrab() = default;

bool GlobalKeyGrab::available()
{
    return DesktopBackend::current().grabsChords();
}

bool GlobalKeyGrab::grab(const KeyChord &chord, QString *error)
{
    // The old chord goes first, so a failed grab leaves none held.
    ungrab();
    m_chord = DesktopBackend::current().grabChord(chord, [this] { emit pressed(); }, error);
    return m_chord != nullptr;
}

void GlobalKeyGrab::ungrab()
{
    m_chord.reset();
}
