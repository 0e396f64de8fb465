#pragma once

// Synthetic keys through the XTEST extension, and the pointer and modifier
// state as the server has it.
namespace X11 {

bool xtestAvailable();
// Shift, Ctrl, Alt, Super or AltGr held now (Caps and Num Lock do not count).
bool modifiersHeld();
// Ctrl+V key down and key up; false when it could not be sent.
bool postCtrlV();
// Asked of the server: the button may have been released over another
// window. Nothing without X11.
bool leftButtonHeld(bool *known);

}
