#pragma once
#include <functional>

class QObject;

// Synthetic keys through the XTEST extension of the X server.
namespace KeySynth {

// An X11 display whose server offers XTEST.
bool available();

// Whether Shift, Ctrl, Alt, Super or AltGr is held now (Caps and Num Lock do
// not count).
bool modifiersHeld();

// Ctrl+V key down and key up. False when it could not be sent.
bool postCtrlV();

// Waits for the user's modifiers to be released (a held Shift would turn the
// paste into another shortcut), then posts Ctrl+V and calls done with whether
// it was sent. Gives up waiting after a second and posts anyway. A destroyed
// context cancels it.
void postCtrlVWhenReleased(QObject *context, std::function<void(bool posted)> done);

}
