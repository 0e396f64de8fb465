#pragma once

class QScreen;

namespace Screens {

// The screen the pointer is on, else the primary screen; null without any.
QScreen *underPointer();

}
