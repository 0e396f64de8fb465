#pragma once
#include <optional>

class QKeyEvent;

// What a physical key means in the session's keyboard layout.
namespace KeyboardMap {

// The Qt key the physical key of a key event gives in the first layout with
// no modifier held (the "1" of the key that gives "!" with Shift);
// Qt::Key_unknown for one without a Qt key, nothing when the session cannot
// tell (off X11).
std::optional<int> baseKey(const QKeyEvent &event);

}
