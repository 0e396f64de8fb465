#pragma once
#include "Desktop/Accessibility.h"

#include <QtGlobal>

// The focused element of an application, asked over AT-SPI. libatspi is not
// thread-safe: one thread (the focus probe's worker) makes every call.
namespace X11 {

// Connects to the accessibility bus; false when there is none.
bool atSpiStart();
// What has the keyboard focus in the application with this process id.
Accessibility::Focus atSpiFocus(qint64 pid);

}
